#pragma once

#include "CaptureKit/OptionEnumerations.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <array>
#include <cstdint>
#include <optional>

namespace pelmot {

// Turns a pattern such as "Pelmot {date} at {time}" into the base name of a new capture file.
// It never reads the clock or the disk: everything comes in through a Context. Uniqueness in the
// target folder, the extension and the final file-name safety rules are CaptureNaming's.
struct FileNameTemplate {
    enum class Token { date, time, year, month, day, hour, minute, second, app, type, counter };

    struct Context {
        QDateTime date;
        // The application the capture came from, when known.
        std::optional<QString> app;
        // "Screenshot", "Recording" and so on, as the caller words it.
        QString type;
        // Only the time zone matters: the date tokens are always Gregorian.
        QTimeZone calendar = QTimeZone::systemTimeZone();
    };

    struct Rendered {
        QString name;
        bool usedCounter = false;
        bool operator==(const Rendered&) const = default;
    };

    QString format;
    bool useUTC = false;
    bool removeIllegalCharacters = true;
    std::int64_t nextCounter = 1;

    static FileNameTemplate defaultTemplate();

    // Pure: `nextCounter` is the callers' to advance, and only when `usedCounter` says so.
    Rendered render(const Context& context) const;

    // Adds one to the counter, staying at the largest value instead of wrapping round.
    void advanceCounter();

    bool operator==(const FileNameTemplate&) const = default;

    // "{" + raw value + "}".
    static QString placeholder(Token token);
};

// Tokens list, name and title themselves like the option enumerations: `allCases<Token>()`,
// `rawValue`, `fromRawValue<Token>` and `title`, in the order the file-name editor offers them.
template <>
struct OptionTable<FileNameTemplate::Token> {
    using Token = FileNameTemplate::Token;
    static constexpr bool localizedTitles = true;
    static constexpr auto cases = std::to_array<OptionCase<Token>>({
        {Token::date, "date", "Date"},
        {Token::time, "time", "Time"},
        {Token::year, "year", "Year"},
        {Token::month, "month", "Month"},
        {Token::day, "day", "Day"},
        {Token::hour, "hour", "Hour"},
        {Token::minute, "minute", "Minute"},
        {Token::second, "second", "Second"},
        {Token::app, "app", "App name"},
        {Token::type, "type", "Type"},
        {Token::counter, "counter", "Counter"},
    });
};

} // namespace pelmot
