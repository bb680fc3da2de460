#include "Quillmark/Selection/DesktopIconsController.h"

#include "Platform/CoordinateSpace.h"
#include "Platform/Screens.h"
#include "Platform/WindowHints.h"
#include "Quillmark/Selection/ColorHelpers.h"
#include "Quillmark/Shared/CaptureScreens.h"
#include "Quillmark/Shared/ScaledImage.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

namespace pelmot {

namespace {

// One screen's cover: the picture scaled to fill it (aspect kept, the overflow cut) on a colour.
class DesktopCover final : public QWidget {
public:
    // A plain window, not a tool window: Qt makes a tool window transient for the whole
    // application, and metacity and xfwm4 keep such a window above every other window of the
    // application, whatever layer it asks for, so every window Pelmot opened would lie under it.
    DesktopCover(const platform::Screen& screen, const Wallpaper& wallpaper)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint
                               | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus
                               | Qt::NoDropShadowWindowHint)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(toQtRect(screen.frame, platform::Screens::primaryHeight()).toRect());
        switch (wallpaper.kind()) {
        case Wallpaper::Kind::color:
            m_background = ColorHelpers::colorFromHex(wallpaper.hex()).value_or(Qt::black);
            break;
        case Wallpaper::Kind::image: {
            // A photo is often many times the screen's size; it is decoded no larger than it shows.
            const QSize pixels =
                (QSizeF(screen.frame.width(), screen.frame.height()) * screen.backingScaleFactor).toSize();
            m_picture = scaledImage(wallpaper.url().toLocalFile(), pixels, false, Qt::KeepAspectRatioByExpanding)
                            .value_or(QImage());
            break;
        }
        case Wallpaper::Kind::desktop:
            m_picture = CaptureScreens::wallpaper(screen.frame).value_or(QImage());
            break;
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_background);
        if (m_picture.isNull())
            return;
        const QSizeF filled = QSizeF(m_picture.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - filled.width()) / 2, (height() - filled.height()) / 2, filled.width(),
                            filled.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_picture);
    }

private:
    QColor m_background = Qt::black;
    QImage m_picture;
};

} // namespace

DesktopIconsController::DesktopIconsController(QObject* parent)
    : QObject(parent)
    , wallpaper([] { return Wallpaper::desktop(); })
{
}

DesktopIconsController::~DesktopIconsController() = default;

void DesktopIconsController::hide()
{
    if (m_hidden)
        return;
    m_hidden = true;
    const Wallpaper chosen = wallpaper ? wallpaper() : Wallpaper::desktop();
    for (const platform::Screen& screen : platform::Screens::all()) {
        auto cover = std::make_unique<DesktopCover>(screen, chosen);
        // Clicks go through to the desktop, and window cycling and the taskbar never offer the
        // cover; a capture taken after a switch of desktops still finds the icons covered.
        platform::WindowHints::system().keepAboveDesktop(*cover);
        cover->show();
        m_covers.push_back(std::move(cover));
    }
}

void DesktopIconsController::show()
{
    if (!m_hidden)
        return;
    m_hidden = false;
    m_covers.clear();
}

std::vector<quint32> DesktopIconsController::windowIDs() const
{
    std::vector<quint32> ids;
    for (const auto& cover : m_covers)
        ids.push_back(quint32(cover->winId()));
    return ids;
}

} // namespace pelmot
