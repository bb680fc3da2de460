/*
 * Lends overlay windows to selections and takes them back for reuse, matched by screen frame and
 * by whether they show a frozen picture. A window is in `m_kept` only while no selection uses it:
 * `take` removes it and `giveBack` detaches it before adding it again. The pool therefore deletes
 * just the windows on that list.
 */
#include "Quillmark/Selection/OverlayWindowPool.h"

#include "Platform/DesktopCompositing.h"
#include "Platform/Screens.h"
#include "Quillmark/Selection/OverlayWindow.h"
#include "Quillmark/Selection/SelectionController.h"

#include <QTimer>

#include <algorithm>

namespace pelmot {

OverlayWindowPool::OverlayWindowPool()
{
    connect(&platform::Screens::instance(), &platform::Screens::changed, this, [this] {
        dropKept();
        prepare();
    });
    QTimer::singleShot(preparationDelay, this, &OverlayWindowPool::prepare);
}

OverlayWindowPool::~OverlayWindowPool()
{
    // Deleted directly, since `deleteLater` depends on an event loop that may have ended by now.
    for (OverlayWindow* overlay : m_kept)
        delete overlay;
}

void OverlayWindowPool::prepare()
{
    std::vector<Rect> frames;
    for (const platform::Screen& screen : platform::Screens::all())
        frames.push_back(screen.frame);
    const bool frozen = !platform::DesktopCompositing::isActive();
    for (const Rect& frame : frames) {
        const bool kept = std::ranges::any_of(m_kept, [&](const OverlayWindow* overlay) {
            return overlay->frame() == frame && overlay->showsFrozen() == frozen;
        });
        if (kept)
            continue;
        auto* overlay = new OverlayWindow(frame, frozen, frames);
        overlay->prepare();
        m_kept.push_back(overlay);
    }
}

void OverlayWindowPool::dropKept()
{
    for (OverlayWindow* overlay : m_kept)
        overlay->deleteLater();
    m_kept.clear();
}

OverlayWindow* OverlayWindowPool::take(const Rect& frame, SelectionController& controller,
                                       std::optional<Backdrop> frozen)
{
    // This also clears a window that was given back after its screen had gone.
    std::erase_if(m_kept, [&](OverlayWindow* overlay) {
        if (std::ranges::find(controller.screens(), overlay->frame()) != controller.screens().end())
            return false;
        overlay->deleteLater();
        return true;
    });
    const auto found = std::ranges::find_if(m_kept, [&](const OverlayWindow* overlay) {
        return overlay->frame() == frame && overlay->showsFrozen() == frozen.has_value();
    });
    // A kept window of the same frame but the other kind is no match and stays kept.
    if (found == m_kept.end())
        return new OverlayWindow(frame, controller, std::move(frozen));
    OverlayWindow* overlay = *found;
    // Off the list before it serves, so another `take` cannot hand out a window in use.
    m_kept.erase(found);
    overlay->attach(controller, std::move(frozen));
    return overlay;
}

void OverlayWindowPool::giveBack(OverlayWindow* overlay)
{
    overlay->detach();
    // One window per screen and kind is enough; a second of the same would only hold memory.
    const bool twin = std::ranges::any_of(m_kept, [&](const OverlayWindow* kept) {
        return kept->frame() == overlay->frame() && kept->showsFrozen() == overlay->showsFrozen();
    });
    // A twin arises when `prepare` runs while this window is lent out: it looks only at `m_kept`
    // and makes another.
    if (twin) {
        // Off screen but still shown for Qt, it would otherwise paint what is pending first.
        overlay->hide();
        overlay->deleteLater();
    }
    else
        m_kept.push_back(overlay);
}

} // namespace pelmot
