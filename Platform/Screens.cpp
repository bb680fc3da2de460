#include "Platform/Screens.h"

#include "Platform/CoordinateSpace.h"

#include <QGuiApplication>
#include <QScreen>

namespace pelmot::platform {

Screens& Screens::instance()
{
    static Screens* screens = new Screens;
    return *screens;
}

Screens::Screens()
{
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        emit changed();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &Screens::changed);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &Screens::changed);
}

void Screens::watch(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &Screens::changed);
    connect(screen, &QScreen::availableGeometryChanged, this, &Screens::changed);
}

double Screens::primaryHeight()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().height() : 0;
}

Screen Screens::fromQScreen(const QScreen* screen, double primaryScreenHeight)
{
    return Screen{
        .frame = fromQtRect(QRectF(screen->geometry()), primaryScreenHeight),
        .visibleFrame = fromQtRect(QRectF(screen->availableGeometry()), primaryScreenHeight),
        .backingScaleFactor = screen->devicePixelRatio(),
        .identifier = screen->name(),
    };
}

std::vector<Screen> Screens::all()
{
    std::vector<Screen> result;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return result;
    const double height = primaryHeight();
    result.push_back(fromQScreen(primary, height));
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            result.push_back(fromQScreen(screen, height));
    return result;
}

} // namespace pelmot::platform
