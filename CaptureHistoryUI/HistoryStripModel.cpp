/*
 * Holds what the strip's parts share: the store, the selected index and a link state per file URL,
 * each change announced by a signal. Restoring goes out through a callback the controller sets.
 */
#include "CaptureHistoryUI/HistoryStripModel.h"

#include "CaptureHistory/CaptureHistoryStore.h"

#include <algorithm>

namespace pelmot {

HistoryStripModel::HistoryStripModel(QObject* parent)
    : QObject(parent)
{
}

void HistoryStripModel::setStore(CaptureHistoryStore* store)
{
    if (m_store == store)
        return;
    m_store = store;
    emit storeChanged();
}

void HistoryStripModel::setSelectedIndex(qint64 index)
{
    if (m_selectedIndex == index)
        return;
    // Not checked against the list, which can shrink later; move() and restoreSelected() do that
    // when they use it.
    m_selectedIndex = index;
    emit selectedIndexChanged();
}

std::optional<HistoryStripModel::LinkState> HistoryStripModel::linkState(const QUrl& url) const
{
    const auto found = m_linkState.constFind(url);
    if (found == m_linkState.constEnd())
        return std::nullopt;
    return *found;
}

void HistoryStripModel::setLinkState(const QHash<QUrl, LinkState>& states)
{
    if (m_linkState == states)
        return;
    m_linkState = states;
    emit linkStateChanged();
}

void HistoryStripModel::setLinkEntry(const QUrl& url, const LinkState& state)
{
    // Replaces an earlier entry and signals even when nothing differs, unlike setLinkState().
    m_linkState.insert(url, state);
    emit linkStateChanged();
}

void HistoryStripModel::removeLinkEntry(const QUrl& url)
{
    m_linkState.remove(url);
    emit linkStateChanged();
}

QList<CaptureMedia> HistoryStripModel::visibleMedia() const
{
    return m_store ? m_store->visibleMedia() : QList<CaptureMedia>{};
}

void HistoryStripModel::move(int step)
{
    const qint64 count = visibleMedia().size();
    if (count == 0)
        return;
    // Clamps to both ends without wrapping: of 5 items, +1 from index 4 stays at 4. An index of 9
    // left over from a longer list lands on 4 as well.
    setSelectedIndex(std::min(count - 1, std::max<qint64>(m_selectedIndex + step, 0)));
}

void HistoryStripModel::restoreSelected()
{
    const QList<CaptureMedia> visible = visibleMedia();
    // A stale index restores nothing.
    if (m_selectedIndex >= 0 && m_selectedIndex < visible.size())
        restore(visible[m_selectedIndex]);
}

} // namespace pelmot
