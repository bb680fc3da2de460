/*
 * Copies a format text from left to right and replaces its placeholders on the way, with one
 * cursor into the arguments.
 */
#include "Localization/TextFormat.h"

#include <vector>

namespace pelmot {

QString formatText(const QString& format, std::initializer_list<FormatArgument> arguments)
{
    const std::vector<FormatArgument> args(arguments);
    QString result;
    result.reserve(format.size() + 16);
    // Moves on only when an argument is used, so a mismatch leaves it for the next placeholder:
    // "%d %@" with only the text "a" gives "%d a".
    size_t next = 0;
    const qsizetype length = format.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%') || i + 1 >= length) {
            result.append(c);
            continue;
        }
        const QStringView rest = QStringView(format).mid(i + 1);
        if (rest.startsWith(QLatin1Char('%'))) {
            result.append(QLatin1Char('%'));
            // Steps over the second character; the loop itself passes the first. "%%@" thus gives
            // a literal "%@" and uses no argument.
            i += 1;
        } else if (rest.startsWith(QLatin1Char('@'))) {
            if (next < args.size() && std::holds_alternative<QString>(args[next]))
                result.append(std::get<QString>(args[next++]));
            else
                result.append(QLatin1String("%@"));
            i += 1;
        } else if (rest.startsWith(QLatin1String("lld")) || rest.startsWith(QLatin1Char('d'))) {
            const qsizetype consumed = rest.startsWith(QLatin1Char('d')) ? 1 : 3;
            if (next < args.size() && std::holds_alternative<long long>(args[next]))
                result.append(QString::number(std::get<long long>(args[next++])));
            else
                result.append(QLatin1Char('%') + rest.left(consumed).toString());
            i += consumed;
        } else {
            // An unknown placeholder keeps its "%", and the characters after it are copied as
            // plain text.
            result.append(c);
        }
    }
    return result;
}

} // namespace pelmot
