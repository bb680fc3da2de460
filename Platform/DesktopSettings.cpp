/*
 * Reads and changes desktop settings by running the gsettings tool once per request and parsing
 * what it prints. The calls of GSettingsTool go through run, which blocks until the tool ends and
 * turns a failure into an empty optional. Values stay in their printed form, quotes and escapes
 * included, and settingsText turns a printed string into plain text.
 */
#include "Platform/DesktopSettings.h"

#include <QProcess>
#include <QStandardPaths>

namespace pelmot {

namespace {
std::optional<QString> run(const QStringList& arguments)
{
    // Looked up once per process, and a failed search is kept too, so a tool installed later is
    // found only after a restart.
    static const QString tool = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (tool.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(tool, arguments);
    // Blocks the caller for up to 3000 ms. After a timeout the QProcess destructor kills the tool.
    if (!process.waitForFinished(3000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The character a backslash escape stands for, and how many characters after the backslash it
// takes; nothing for a broken \u or \U escape.
std::optional<std::pair<char32_t, qsizetype>> escaped(QStringView rest)
{
    // rest begins just after the backslash and must not be empty, which settingsText checks before
    // the call.
    switch (rest.front().unicode()) {
    case u'n': return std::pair{U'\n', 1};
    case u't': return std::pair{U'\t', 1};
    case u'r': return std::pair{U'\r', 1};
    case u'b': return std::pair{U'\b', 1};
    case u'f': return std::pair{U'\f', 1};
    case u'v': return std::pair{U'\v', 1};
    case u'u':
    case u'U': {
        const qsizetype digits = rest.front() == u'u' ? 4 : 8;
        bool ok = false;
        // rest still holds the letter, so u00e9 has 5 characters, more than the 4 digits needed;
        // sliced(1, 4) gives 00e9, which is 233, and 5 characters are taken.
        const uint code = rest.size() > digits ? rest.sliced(1, digits).toUInt(&ok, 16) : 0;
        if (!ok || code > 0x10FFFF)
            return std::nullopt;
        return std::pair{char32_t(code), digits + 1};
    }
    // Quotes and the backslash itself come here and stand for themselves.
    default: return std::pair{char32_t(rest.front().unicode()), 1};
    }
}
} // namespace

std::optional<std::map<QString, QString>> DesktopSettings::values(const QString& schema) const
{
    const auto names = keys(schema);
    if (!names)
        return std::nullopt;
    std::map<QString, QString> all;
    // A key whose value cannot be read is left out, and the others are still returned.
    for (const QString& key : *names)
        if (auto found = value(schema, key))
            all.emplace(key, std::move(*found));
    return all;
}

std::optional<QStringList> GSettingsTool::keys(const QString& schema) const
{
    const auto listed = run({QStringLiteral("list-keys"), schema});
    if (!listed)
        return std::nullopt;
    return listed->split(u'\n', Qt::SkipEmptyParts);
}

std::optional<QString> GSettingsTool::value(const QString& schema, const QString& key) const
{
    return run({QStringLiteral("get"), schema, key});
}

void GSettingsTool::setValue(const QString& schema, const QString& key, const QString& value)
{
    run({QStringLiteral("set"), schema, key, value});
}

void GSettingsTool::reset(const QString& schema, const QString& key) { run({QStringLiteral("reset"), schema, key}); }

std::optional<std::map<QString, QString>> GSettingsTool::values(const QString& schema) const
{
    // One run instead of one per key; the listing also holds the schema's child schemas, each line
    // led by its own schema's name.
    const auto listed = run({QStringLiteral("list-recursively"), schema});
    if (!listed)
        return std::nullopt;
    std::map<QString, QString> all;
    // The space keeps child schemas out: with org.example, the line "org.example size 12" gives
    // key size and value 12, while "org.example.sub size 12" does not match.
    const QString lead = schema + u' ';
    for (QStringView line : QStringView(*listed).split(u'\n')) {
        if (!line.startsWith(lead))
            continue;
        const QStringView rest = line.sliced(lead.size());
        const qsizetype space = rest.indexOf(u' ');
        if (space > 0)
            all.emplace(rest.first(space).toString(), rest.sliced(space + 1).toString());
    }
    return all;
}

std::optional<QString> settingsText(const QString& value)
{
    QStringView text = QStringView(value).trimmed();
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    if (text.size() < 2 || (text.front() != u'\'' && text.front() != u'"') || text.back() != text.front())
        return std::nullopt;
    const QChar quote = text.front();
    text = text.sliced(1, text.size() - 2);
    QString result;
    result.reserve(text.size());
    while (!text.isEmpty()) {
        // A bare quote inside means this is not one string, as in 'a', 'b', which also begins and
        // ends with a quote. The other kind of quote may stand unescaped, as in "it's".
        if (text.front() == quote)
            return std::nullopt;
        if (text.front() != u'\\') {
            result += text.front();
            text = text.sliced(1);
            continue;
        }
        text = text.sliced(1);
        // A backslash at the very end had escaped the closing quote, so the string was never
        // closed.
        if (text.isEmpty())
            return std::nullopt;
        const auto code = escaped(text);
        if (!code)
            return std::nullopt;
        result += QString::fromUcs4(&code->first, 1);
        text = text.sliced(code->second);
    }
    return result;
}

} // namespace pelmot
