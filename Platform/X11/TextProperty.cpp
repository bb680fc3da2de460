#include "Platform/X11/TextProperty.h"

#include <QGuiApplication>
#include <QStringList>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <mutex>

namespace pelmot::platform::x11 {

namespace {

// Compound text switches among character sets by escape sequences; only Xlib knows them all. It
// asks a display for the encodings' atoms, so the conversion borrows Qt's, which Qt opened for
// use from any thread.
Display* qtDisplay()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

QString fromCompoundText(std::string_view bytes)
{
    Display* display = qtDisplay();
    if (!display || bytes.empty())
        return {};
    // Xlib's locale tables are loaded once and shared; its conversions are not documented as safe
    // to run at once.
    static std::mutex converting;
    std::lock_guard lock(converting);
    std::string copy(bytes);
    XTextProperty property{reinterpret_cast<unsigned char*>(copy.data()), XInternAtom(display, "COMPOUND_TEXT", False),
                           8, copy.size()};
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(display, &property, &list, &count) < Success || !list)
        return {};
    const std::unique_ptr<char*, decltype(&XFreeStringList)> owned(list, &XFreeStringList);
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts.append(QString::fromUtf8(list[i]));
    return parts.join(u' ');
}

} // namespace

QString decodeText(std::string_view bytes, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::utf8:
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    case TextEncoding::latin1:
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    case TextEncoding::compoundText:
        return fromCompoundText(bytes);
    }
    return {};
}

} // namespace pelmot::platform::x11
