#include "Quillmark/Selection/OverlayPresence.h"

#include <QThread>

#include <memory>

namespace pelmot {

OverlayPresence& OverlayPresence::shared()
{
    static OverlayPresence* presence = new OverlayPresence;
    Q_ASSERT(QThread::currentThread() == presence->thread());
    return *presence;
}

void OverlayPresence::afterOverlays(QObject* context, std::function<void()> action)
{
    if (!isShown()) {
        action();
        return;
    }
    // Queued: the overlay that went may be delivering the key that ended it, and the selection
    // that ends may open the next one before the queue comes round.
    auto waiting = std::make_shared<QMetaObject::Connection>();
    *waiting = connect(
        this, &OverlayPresence::gone, context,
        [this, waiting, action = std::move(action)] {
            if (isShown() || !*waiting)
                return;
            disconnect(*waiting);
            action();
        },
        Qt::QueuedConnection);
}

void OverlayPresence::overlaysShown() { ++m_shown; }

void OverlayPresence::overlaysGone()
{
    Q_ASSERT(m_shown > 0);
    if (--m_shown == 0)
        emit gone();
}

} // namespace pelmot
