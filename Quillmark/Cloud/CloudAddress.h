#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

namespace pelmot::CloudAddress {

// The server address with every "/" at its start and end removed, followed by `path` (empty, or
// beginning with "/" and possibly carrying a query). Every cloud address is formed here, so a
// server typed with a trailing "/" never gives "//" before a path. Nothing when the text is no
// http or https address with a host, such as one holding a space.
std::optional<QUrl> make(const QString& server, const QString& path);

// The query text of the items in order, each name and value percent-encoded so that "&", "=",
// "+", spaces and non-ASCII letters stay inside their one value.
QString encodedQuery(const QList<QPair<QString, QString>>& items);

} // namespace pelmot::CloudAddress
