#include "Quillmark/Cloud/CloudAddress.h"

namespace pelmot::CloudAddress {

std::optional<QUrl> make(const QString& server, const QString& path)
{
    qsizetype start = 0;
    qsizetype end = server.size();
    while (start < end && server[start] == QLatin1Char('/'))
        ++start;
    while (end > start && server[end - 1] == QLatin1Char('/'))
        --end;
    const QUrl url(server.mid(start, end - start) + path, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

QString encodedQuery(const QList<QPair<QString, QString>>& items)
{
    QStringList parts;
    for (const auto& [name, value] : items)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value));
    return parts.join(QLatin1Char('&'));
}

} // namespace pelmot::CloudAddress
