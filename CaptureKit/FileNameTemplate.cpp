/*
 * Renders a file name in fixed steps: split the date into numbers, expand the tokens, replace
 * illegal characters, trim, and fall back to a default prefix if nothing is left. Cleaning comes
 * after expansion so that it also covers text from the application name and type. Rendering leaves
 * the counter alone and only reports whether the pattern uses it.
 */
#include "CaptureKit/FileNameTemplate.h"

#include "CaptureKit/CaptureNaming.h"

#include <limits>

namespace pelmot {

namespace {
QString padded(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

bool isIllegalInName(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char(':') || c == QLatin1Char('\\') || c == QChar(0);
}

// Space separators and tab; line breaks stay.
bool isTrimmable(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

QString trimmedOfSpaces(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmable(text.at(start)))
        ++start;
    while (end > start && isTrimmable(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// All zero for an invalid date, which makes {date} come out as "0000-00-00".
struct Parts {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

Parts split(const QDateTime& date, const QTimeZone& zone)
{
    if (!date.isValid())
        return {};
    const QDateTime local = zone.isValid() ? date.toTimeZone(zone) : date.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}
} // namespace

FileNameTemplate FileNameTemplate::defaultTemplate()
{
    return {QStringLiteral("Pelmot {date} at {time}"), false, true, 1};
}

QString FileNameTemplate::placeholder(Token token) { return QLatin1Char('{') + rawValue(token) + QLatin1Char('}'); }

void FileNameTemplate::advanceCounter()
{
    // Checked before the increment, because signed overflow is undefined.
    if (nextCounter < std::numeric_limits<std::int64_t>::max())
        ++nextCounter;
}

FileNameTemplate::Rendered FileNameTemplate::render(const Context& context) const
{
    // useUTC wins over the zone in the context; an invalid zone there means local time.
    const Parts p = split(context.date, useUTC ? QTimeZone::utc() : context.calendar);

    const auto expansion = [&](Token token) -> QString {
        switch (token) {
        case Token::date:
            return padded(p.year, 4) + QLatin1Char('-') + padded(p.month, 2) + QLatin1Char('-') + padded(p.day, 2);
        case Token::time:
            // Dots rather than colons, which the replacement below would turn into dashes.
            return padded(p.hour, 2) + QLatin1Char('.') + padded(p.minute, 2) + QLatin1Char('.') + padded(p.second, 2);
        case Token::year:
            return padded(p.year, 4);
        case Token::month:
            return padded(p.month, 2);
        case Token::day:
            return padded(p.day, 2);
        case Token::hour:
            return padded(p.hour, 2);
        case Token::minute:
            return padded(p.minute, 2);
        case Token::second:
            return padded(p.second, 2);
        case Token::app:
            return context.app.value_or(QString());
        case Token::type:
            return context.type;
        case Token::counter:
            return QString::number(nextCounter);
        }
        return {};
    };

    // One pass over the pattern, so that text an expansion brings in (an application called
    // "{date}") is never expanded again.
    QString name;
    // Each turn moves on by a whole placeholder or by one character, so the loop ends, and an
    // unknown token such as "{foo}" is copied as it stands.
    for (qsizetype i = 0; i < format.size();) {
        bool replaced = false;
        if (format.at(i) == QLatin1Char('{')) {
            for (Token token : allCases<Token>()) {
                const QString key = placeholder(token);
                // The key includes both braces, so no token can match as the beginning of a longer
                // one.
                if (QStringView(format).sliced(i).startsWith(key)) {
                    name += expansion(token);
                    i += key.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            name += format.at(i++);
    }

    if (removeIllegalCharacters) {
        for (QChar& c : name)
            if (isIllegalInName(c))
                c = QLatin1Char('-');
    }
    // Trimming follows the replacement, and the empty check follows both: a pattern of just
    // "{app}" with no known application ends up as the default prefix.
    name = trimmedOfSpaces(name);
    if (name.isEmpty())
        name = CaptureNaming::defaultPrefix();
    // Looks at the pattern, not the result, so an application called "{counter}" does not count as
    // using the counter.
    return {name, format.contains(placeholder(Token::counter))};
}

} // namespace pelmot
