#pragma once

#include "CaptureKit/Wallpaper.h"

#include <QObject>

#include <functional>
#include <vector>

namespace pelmot {

// Covers the desktop icons with the wallpaper.
//
// Stand-in until the cover windows are built: it keeps the hidden state the commands toggle and
// has no windows.
class DesktopIconsController : public QObject {
    Q_OBJECT
public:
    explicit DesktopIconsController(QObject* parent = nullptr);

    bool isHidden() const { return m_hidden; }
    std::function<Wallpaper()> wallpaper;
    void hide();
    void show();
    // The cover windows, which captures may include.
    std::vector<quint32> windowIDs() const { return {}; }

private:
    bool m_hidden = false;
};

} // namespace pelmot
