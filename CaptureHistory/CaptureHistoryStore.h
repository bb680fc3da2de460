#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "CaptureHistory/HistoryFilter.h"
#include "CaptureHistory/HistoryPanelState.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

namespace pelmot {

// The in-memory capture history, newest first, with the filter and search text of the history
// views. Main thread only. Assigning a field signals only on a real change; the list operations
// signal every time they run.
class CaptureHistoryStore : public QObject {
    Q_OBJECT
public:
    explicit CaptureHistoryStore(const QList<CaptureMedia>& media = {}, qint64 capacity = 1000,
                                 QObject* parent = nullptr);

    const QList<CaptureMedia>& allMedia() const { return m_allMedia; }
    HistoryFilter filter() const { return m_filter; }
    void setFilter(HistoryFilter filter);
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    qint64 capacity() const { return m_capacity; }
    // Trims the list after every assignment, also an equal one.
    void setCapacity(qint64 capacity);

    // Sorted newest first (stable), then trimmed; duplicates of a URL stay.
    void replaceAll(const QList<CaptureMedia>& media);
    // Drops every record of the same URL and puts the new one first, whatever its date.
    void add(const CaptureMedia& media);
    // Replaces the first record with the same URL in place; nothing happens when there is none.
    void update(const CaptureMedia& media);
    // Drops every record with the same URL.
    void remove(const CaptureMedia& media);
    void removeAll();

    QList<CaptureMedia> visibleMedia() const;
    // Records matching the query, counted per filter; the current filter plays no part.
    QMap<HistoryFilter, qsizetype> countsByFilter() const;
    // The English sentence shown in place of an empty list, or nothing while something is visible.
    std::optional<QString> emptyMessage() const;
    std::optional<QString> localizedEmptyMessage() const;

    HistoryPanelState snapshot(Point scrollOffset, qint64 selectedIndex, const QDateTime& date) const;
    void restore(const HistoryPanelState& state);

signals:
    void allMediaChanged();
    void filterChanged();
    void queryChanged();
    void capacityChanged();

private:
    void trim();
    void sortNewestFirst(QList<CaptureMedia>& media) const;

    QList<CaptureMedia> m_allMedia;
    HistoryFilter m_filter = HistoryFilter::all;
    QString m_query;
    qint64 m_capacity = 0;
};

} // namespace pelmot
