#pragma once

#include "CaptureHistory/CaptureMedia.h"

#include <QString>
#include <QStringList>

namespace pelmot {

// Removes case, diacritical marks and width differences without consulting any locale, so that
// a query and the text it is sought in compare alike.
QString foldForSearch(const QString& text);

// A free-text query split into folded words; a record matches when every word occurs somewhere
// in its file name or application data.
struct HistorySearch {
    QStringList terms;

    HistorySearch() = default;
    explicit HistorySearch(const QString& query);

    bool operator==(const HistorySearch&) const = default;

    bool isEmpty() const { return terms.isEmpty(); }
    bool matches(const CaptureMedia& media) const;

    // The file name, then the application, window and bundle identifier, one per line, folded.
    static QString searchableText(const CaptureMedia& media);
};

} // namespace pelmot
