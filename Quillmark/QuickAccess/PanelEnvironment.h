#pragma once

#include "CaptureKit/CaptureError.h"
#include "Platform/Geometry.h"
#include "Platform/Screens.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace pelmot {

// What the floating cards and pins ask of the desktop around them. The defaults are the real
// desktop; tests put in screens, a pointer and dialogs of their own.
struct PanelEnvironment {
    std::function<std::vector<platform::Screen>()> screens = &platform::Screens::all;
    // The pointer in global points, y up.
    std::function<Point()> pointer = &currentPointer;
    // Both show their dialog above `owner`, the panel they are asked from.
    std::function<void(const CaptureError&, QWidget* owner)> present = &presentAlert;
    // The path the user picks to save under, starting from `suggested`; nothing on cancel.
    std::function<std::optional<QString>(QWidget* owner, const QString& suggested)> chooseSaveLocation = &askSaveLocation;

    // The first screen whose frame holds `point`; nothing when none does.
    std::optional<platform::Screen> screenContaining(Point point) const;
    // `frame` while it meets a screen; otherwise moved the least way into the visible frame of the
    // screen nearest to it, keeping its top-left corner there when it is larger. Unchanged when
    // there is no screen at all.
    Rect keptOnScreen(const Rect& frame) const;
    // A rectangle of global points as Qt places windows.
    QRectF toQt(const Rect& rect) const;
    Rect fromQt(const QRectF& rect) const;

    static Point currentPointer();
    static void presentAlert(const CaptureError& error, QWidget* owner);
    static std::optional<QString> askSaveLocation(QWidget* owner, const QString& suggested);

private:
    double primaryHeight() const;
};

} // namespace pelmot
