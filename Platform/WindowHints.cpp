/*
 * Chooses between the X11 hints and a null backend that ignores requests, so callers need no check
 * of their own for a display server.
 */
#include "Platform/WindowHints.h"

#include "Platform/X11/BackendChoice.h"
#include "Platform/X11/X11WindowHints.h"

namespace pelmot::platform {

namespace {
class NoWindowHints final : public WindowHints {
public:
    void showOnAllDesktops(QWidget&) override {}
    void keepAboveDesktop(QWidget&) override {}
    void showInTaskbar(QWidget&, bool) override {}
    void fillByServer(QWidget&, const QColor&) override {}
    void placeInPixels(QWidget&, const QRect&, const QRegion&) override {}
    void stackBelow(QWidget&, QWidget&) override {}
    // Handing the list back keeps the caller's windows in the given order; an empty list would
    // read as none being shown.
    QList<QWidget*> backToFront(QList<QWidget*> windows) override { return windows; }
    void introduceToCompositor(QWidget&) override {}
    void limitInput(QWidget&, const QRegion&) override {}
    void cutTo(QWidget&, const std::optional<QRegion>&) override {}
};
} // namespace

WindowHints& WindowHints::system() { return x11::chosenBackend<WindowHints, x11::X11WindowHints, NoWindowHints>(); }

} // namespace pelmot::platform
