/*
 * Drives the X display the tests share, partly through command-line tools and partly over xcb.
 * Typed input and layout changes come from child processes, which are X clients of their own, so
 * their order against this program's requests is only certain after syncWithDisplay. The two
 * scoped classes undo their change when destroyed.
 */
#include "support/KeyboardTesting.h"

#include "Platform/X11/X11Connection.h"

#include <QProcess>
#include <QRegularExpression>

#include <xcb/xcb.h>

#include <cstdlib>

namespace pelmot::test {

namespace {
bool run(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    // A tool that cannot be started makes waitForFinished return false too, so a missing program
    // looks the same as a failing one.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return true;
}
} // namespace

bool xdotool(const QStringList& arguments) { return run(QStringLiteral("xdotool"), arguments); }

QStringList pointerTo(QPoint point)
{
    return {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())};
}

void syncWithDisplay()
{
    // The server handles one connection's requests in order, so this reply cannot come before the
    // earlier ones are done. Its content is not needed.
    if (xcb_connection_t* c = platform::x11::connection())
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

ScopedKeyboardLayout::ScopedKeyboardLayout(const QStringList& setxkbmapArguments)
{
    QString query;
    if (!run(QStringLiteral("setxkbmap"), {QStringLiteral("-query")}, &query))
        return;
    const QString fields[] = {QStringLiteral("rules"), QStringLiteral("model"), QStringLiteral("layout"),
                              QStringLiteral("variant"), QStringLiteral("options")};
    for (const QString& field : fields) {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^%1:\\s*(\\S+)\\s*$").arg(field), QRegularExpression::MultilineOption)
                .match(query);
        if (!match.hasMatch())
            continue;
        // setxkbmap prints "options" but takes "-option"; the other fields keep their name, as
        // "layout: us" becomes "-layout us".
        const QString option = field == QLatin1String("options") ? QStringLiteral("-option") : QLatin1Char('-') + field;
        m_previous << option << match.captured(1);
    }
    // Without this the options of the new layout would add to the old ones.
    m_previous.prepend(QStringLiteral("-option"));
    // An empty argument after -option makes setxkbmap clear the options in force before it adds
    // the saved ones.
    m_previous.insert(1, QString());
    m_applied = run(QStringLiteral("setxkbmap"), setxkbmapArguments);
}

ScopedKeyboardLayout::~ScopedKeyboardLayout()
{
    if (m_applied && !m_previous.isEmpty())
        run(QStringLiteral("setxkbmap"), m_previous);
}

OtherClientKeyGrab::OtherClientKeyGrab(uint8_t xKeyCode, uint16_t xModifiers)
{
    // Its own connection makes this a separate client to the server.
    m_connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_connection))
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    xcb_generic_error_t* error = xcb_request_check(
        m_connection, xcb_grab_key_checked(m_connection, 1, root, xModifiers, xKeyCode, XCB_GRAB_MODE_ASYNC,
                                           XCB_GRAB_MODE_ASYNC));
    // The checked request waits for the server's answer, which is an error if another client
    // already holds the combination.
    m_held = error == nullptr;
    std::free(error);
}

OtherClientKeyGrab::~OtherClientKeyGrab()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

} // namespace pelmot::test
