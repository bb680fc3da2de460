/*
 * Looks up one property of the desktop's settings, either by running the query tool or by parsing
 * the channel's XML. The choice rests only on whether a tool path was given at construction, and
 * both ways return the same form: a list with one text for a plain value, or one text per array
 * item. A lookup keeps no state, so each call reads afresh.
 */
#include "Platform/XfceDesktopChannel.h"

#include "Platform/RegularFile.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>

namespace pelmot::platform {

namespace {
// A desktop channel holds a few hundred properties; anything far larger is not one.
constexpr qint64 channelSizeLimit = 4 * 1024 * 1024;
// The wait blocks the calling thread, so this bounds how long a lookup can hold it up.
constexpr int toolDeadlineMs = 3000;

std::optional<QByteArray> readChannel(const QString& path)
{
    auto file = openRegularFile(path, LinkHandling::follow);
    if (!file)
        return std::nullopt;
    // One byte past the limit is asked for, to tell a file of exactly 4 MiB, which passes, from a
    // larger one.
    QByteArray bytes = (*file)->read(channelSizeLimit + 1);
    if (bytes.size() > channelSizeLimit)
        return std::nullopt;
    return bytes;
}

// The values of the property at `wanted` in the channel's XML: nested <property name=…> elements
// spell the path, a leaf carries value=…, an array carries one <value value=…> per item.
std::optional<QStringList> propertyIn(const QByteArray& xml, const QString& wanted)
{
    QXmlStreamReader reader(xml);
    QStringList path;
    // readNextStartElement also returns false at an end tag. Those must keep the loop going so
    // that the path can shrink; the end of the document or a parse error ends it.
    while (reader.readNextStartElement() || reader.tokenType() == QXmlStreamReader::EndElement) {
        if (reader.tokenType() == QXmlStreamReader::EndElement) {
            // Skipped elements consume their own end tags, so each property end seen here matches
            // one appended name.
            if (reader.name() == u"property" && !path.isEmpty())
                path.removeLast();
            continue;
        }
        if (reader.name() == u"channel")
            continue;
        if (reader.name() != u"property") {
            reader.skipCurrentElement();
            continue;
        }
        path.append(reader.attributes().value(QLatin1StringView("name")).toString());
        // Inside backdrop, the child screen0 makes the path "/backdrop/screen0".
        if (u'/' + path.join(u'/') != wanted)
            continue;
        const auto attributes = reader.attributes();
        // A property that merely groups others has no value and counts as not set.
        if (attributes.value(QLatin1StringView("type")) != u"array")
            return attributes.hasAttribute(QLatin1StringView("value")) ? std::optional(QStringList{attributes.value(QLatin1StringView("value")).toString()})
                                                    : std::nullopt;
        QStringList items;
        while (reader.readNextStartElement()) {
            if (reader.name() == u"value")
                items.append(reader.attributes().value(QLatin1StringView("value")).toString());
            // Moves past the item's end tag; otherwise the next read would stop there and end the
            // list after one item.
            reader.skipCurrentElement();
        }
        return items;
    }
    return std::nullopt;
}
} // namespace

XfceDesktopChannel::XfceDesktopChannel(QString tool, QString file)
    : m_tool(std::move(tool))
    , m_file(std::move(file))
{
}

const XfceDesktopChannel& XfceDesktopChannel::system()
{
    // Built on the first call, so the tool is searched for once per run.
    static const XfceDesktopChannel channel(
        QStandardPaths::findExecutable(QStringLiteral("xfconf-query")),
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/xfce4/xfconf/xfce-perchannel-xml/xfce4-desktop.xml"));
    return channel;
}

std::optional<QStringList> XfceDesktopChannel::value(const QString& property) const
{
    // A tool that is present but fails gives nothing; the file is not tried instead.
    return m_tool.isEmpty() ? stored(property) : queried(property);
}

std::optional<QStringList> XfceDesktopChannel::queried(const QString& property) const
{
    QProcess process;
    // The tool's own words ("Value is an array…") and its numbers are translated otherwise.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.start(m_tool, {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"), property});
    // Covers a tool that did not start, ran past the deadline, crashed or reported failure.
    if (!process.waitForFinished(toolDeadlineMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return std::nullopt;
    QString output = QString::fromUtf8(process.readAllStandardOutput());
    if (output.endsWith(u'\n'))
        output.chop(1);
    if (!output.startsWith(QLatin1String("Value is an array with ")))
        return QStringList{output};
    // The announcement and the blank line are no items: "Value is an array with 2 items:", a blank
    // line, "a" and "b" become "a" and "b".
    QStringList items = output.split(u'\n', Qt::SkipEmptyParts);
    items.removeFirst();
    return items;
}

std::optional<QStringList> XfceDesktopChannel::stored(const QString& property) const
{
    const auto xml = readChannel(m_file);
    return xml ? propertyIn(*xml, property) : std::nullopt;
}

} // namespace pelmot::platform
