/*
 * Keeps a list of captures with a filter, a search text and a size limit, and derives from them
 * what the history views show. The setters and list operations change this state, emit the
 * matching signal and, where the list may have grown or the limit moved, end in trim(). Visible
 * records, counts and empty-list messages are not cached: they are worked out again from the list,
 * filter and query on each call, so a view has to ask again after a signal.
 */
#include "CaptureHistory/CaptureHistoryStore.h"

#include "CaptureHistory/HistorySearch.h"
#include "Localization/L10n.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <source_location>

namespace pelmot {

namespace {

// The store has no lock: a call from another thread is a programming error that would corrupt
// the list the views are drawing, so it stops the process where it happens.
void assertMainThread(std::source_location where = std::source_location::current())
{
    // Without an application object there is no main thread to compare with, so the check is
    // skipped. The default argument is evaluated at the call site, so the reported line is the
    // caller's.
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() != application->thread())
        qFatal("Main-thread violation in CaptureHistory/CaptureHistoryStore at line %u", unsigned(where.line()));
}

} // namespace

CaptureHistoryStore::CaptureHistoryStore(const QList<CaptureMedia>& media, qint64 capacity, QObject* parent)
    : QObject(parent), m_allMedia(media), m_capacity(capacity)
{
    assertMainThread();
    // Sorting has to come before trimming, because trim() cuts from the end and would otherwise
    // drop records by their input order instead of the oldest.
    sortNewestFirst(m_allMedia);
    trim();
}

void CaptureHistoryStore::setFilter(HistoryFilter filter)
{
    assertMainThread();
    if (m_filter == filter)
        return;
    m_filter = filter;
    emit filterChanged();
}

void CaptureHistoryStore::setQuery(const QString& query)
{
    assertMainThread();
    if (m_query == query)
        return;
    m_query = query;
    emit queryChanged();
}

void CaptureHistoryStore::setCapacity(qint64 capacity)
{
    assertMainThread();
    // Listeners of capacityChanged still see the list at its old length; if the new limit shortens
    // it, allMediaChanged follows from trim().
    if (m_capacity != capacity) {
        m_capacity = capacity;
        emit capacityChanged();
    }
    trim();
}

void CaptureHistoryStore::replaceAll(const QList<CaptureMedia>& media)
{
    assertMainThread();
    QList<CaptureMedia> sorted = media;
    sortNewestFirst(sorted);
    // The comparison is made after sorting, so the same records with distinct dates in another
    // order count as no change. An oversized list signals twice: with a capacity of 2 and three
    // new records, listeners see three records first, then two.
    if (sorted != m_allMedia) {
        m_allMedia = std::move(sorted);
        emit allMediaChanged();
    }
    trim();
}

void CaptureHistoryStore::add(const CaptureMedia& media)
{
    assertMainThread();
    m_allMedia.removeIf([&media](const CaptureMedia& existing) { return existing.url == media.url; });
    // Listeners run here while the record is in neither its old nor its new place, and again once
    // it is at the front. A trim adds a third signal, and with a capacity of 0 it removes the new
    // record at once.
    emit allMediaChanged();
    m_allMedia.prepend(media);
    emit allMediaChanged();
    trim();
}

void CaptureHistoryStore::update(const CaptureMedia& media)
{
    assertMainThread();
    const auto it = std::find_if(m_allMedia.begin(), m_allMedia.end(),
                                 [&media](const CaptureMedia& existing) { return existing.url == media.url; });
    // The record keeps its position even when its date changed, since the list is not sorted again
    // here.
    if (it == m_allMedia.end())
        return;
    *it = media;
    emit allMediaChanged();
}

void CaptureHistoryStore::remove(const CaptureMedia& media)
{
    assertMainThread();
    m_allMedia.removeIf([&media](const CaptureMedia& existing) { return existing.url == media.url; });
    emit allMediaChanged();
}

void CaptureHistoryStore::removeAll()
{
    assertMainThread();
    m_allMedia.clear();
    emit allMediaChanged();
}

QList<CaptureMedia> CaptureHistoryStore::visibleMedia() const
{
    assertMainThread();
    const HistorySearch search(m_query);
    QList<CaptureMedia> visible;
    for (const CaptureMedia& media : m_allMedia) {
        if (HistoryFilterInfo::includes(m_filter, media) && search.matches(media))
            visible.append(media);
    }
    return visible;
}

QMap<HistoryFilter, qsizetype> CaptureHistoryStore::countsByFilter() const
{
    assertMainThread();
    const HistorySearch search(m_query);
    QMap<HistoryFilter, qsizetype> counts;
    // Seeding with zero gives each filter an entry, also those that no record matches.
    for (const HistoryFilter filter : HistoryFilterInfo::allCases)
        counts.insert(filter, 0);
    for (const CaptureMedia& media : m_allMedia) {
        if (!search.matches(media))
            continue;
        // There is no early exit: a record counts under each filter that includes it, so the
        // counts can add up to more than the number of records.
        for (const HistoryFilter filter : HistoryFilterInfo::allCases) {
            if (HistoryFilterInfo::includes(filter, media))
                ++counts[filter];
        }
    }
    return counts;
}

std::optional<QString> CaptureHistoryStore::emptyMessage() const
{
    if (!visibleMedia().isEmpty())
        return std::nullopt;
    // The order decides which reason is given: an empty history wins over a query, and a query
    // over the filter.
    if (m_allMedia.isEmpty())
        return QStringLiteral("No captures yet.");
    if (!HistorySearch(m_query).isEmpty())
        return QStringLiteral("No captures match \u201C") + m_query + QStringLiteral("\u201D.");
    return QStringLiteral("No ") + HistoryFilterInfo::title(m_filter).toLower() + QStringLiteral(" in history.");
}

std::optional<QString> CaptureHistoryStore::localizedEmptyMessage() const
{
    // Asking emptyMessage() keeps both versions in agreement on when a message is due; the tests
    // below must follow the same order as there.
    if (!emptyMessage())
        return std::nullopt;
    if (m_allMedia.isEmpty())
        return L("No captures yet.");
    if (!HistorySearch(m_query).isEmpty())
        return L("No captures match \u201C%@\u201D.", m_query);
    switch (m_filter) {
    case HistoryFilter::all:
        return L("No captures yet.");
    case HistoryFilter::screenshots:
        return L("No screenshots in history.");
    case HistoryFilter::videos:
        return L("No videos in history.");
    case HistoryFilter::gifs:
        return L("No GIFs in history.");
    }
    return std::nullopt;
}

HistoryPanelState CaptureHistoryStore::snapshot(Point scrollOffset, qint64 selectedIndex, const QDateTime& date) const
{
    return HistoryPanelState{scrollOffset, selectedIndex, m_filter, m_query, date};
}

void CaptureHistoryStore::restore(const HistoryPanelState& state)
{
    // Going through the setters signals just what differs. A listener of filterChanged still sees
    // the old query here, and the saved scroll offset, selection and date are left to the caller.
    setFilter(state.filter);
    setQuery(state.query);
}

void CaptureHistoryStore::trim()
{
    // A negative capacity counts as 0 and empties the list.
    const qsizetype limit = qsizetype(std::max<qint64>(m_capacity, 0));
    if (m_allMedia.size() <= limit)
        return;
    m_allMedia.resize(limit);
    emit allMediaChanged();
}

void CaptureHistoryStore::sortNewestFirst(QList<CaptureMedia>& media) const
{
    // Records with equal dates keep their relative order, so sorting a sorted list again leaves it
    // unchanged.
    std::stable_sort(media.begin(), media.end(), [](const CaptureMedia& a, const CaptureMedia& b) {
        return a.creationDate > b.creationDate;
    });
}

} // namespace pelmot
