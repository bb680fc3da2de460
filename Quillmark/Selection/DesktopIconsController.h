#pragma once

#include "CaptureKit/Wallpaper.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace pelmot {

// Hides the desktop icons without touching the desktop: every screen gets a window just above the
// desktop and below every ordinary window, showing the chosen wallpaper. Captures that list the
// covers see the cover instead of the icons. Main thread.
class DesktopIconsController : public QObject {
    Q_OBJECT
public:
    explicit DesktopIconsController(QObject* parent = nullptr);
    ~DesktopIconsController() override;

    bool isHidden() const { return m_hidden; }
    // What the covers show; read when they are made.
    std::function<Wallpaper()> wallpaper;
    // One cover per screen there is now; nothing when already hidden.
    void hide();
    // Removes the covers; nothing when not hidden.
    void show();
    // The cover windows in screen order; empty while the icons show.
    std::vector<quint32> windowIDs() const;

private:
    std::vector<std::unique_ptr<QWidget>> m_covers;
    bool m_hidden = false;
};

} // namespace pelmot
