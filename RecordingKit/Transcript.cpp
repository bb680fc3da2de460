/*
 * Builds a transcript's plain text, its time-stamped text and its JSON form, and reads the JSON
 * back. One constructor joins the segment texts into the block text; the other takes the text as
 * given, which fromJson() uses so that stored text is not rebuilt from the segments.
 */
#include "RecordingKit/Transcript.h"

#include <nlohmann/json.hpp>

#include <QStringList>

#include <cmath>

namespace pelmot {

namespace {

bool isLineOrSpace(QChar c)
{
    // Tabs and line breaks are control characters, outside the space category, so they are named
    // one by one.
    return c.category() == QChar::Separator_Space || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f'
        || c == u'\r' || c == QChar(0x85);
}

QString stamp(double start)
{
    // Fractions are cut, not rounded: 75.9 gives "1:15" and 3725 gives "1:02:05". Negative times
    // count as 0, and so does not-a-number, whose conversion to an integer is undefined.
    const long long s = (std::isnan(start) || start < 0) ? 0 : static_cast<long long>(start);
    if (s < 3600)
        return QString::asprintf("%lld:%02lld", s / 60, s % 60);
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
}

} // namespace

Transcript::Transcript(QString language, std::vector<Segment> segments)
    : language(std::move(language)), segments(std::move(segments))
{
    QStringList texts;
    // `this->` matters: the parameter of the same name has already been moved from.
    for (const Segment& segment : this->segments)
        texts << segment.text;
    text = texts.join(u' ');
}

Transcript::Transcript(QString language, QString text, std::vector<Segment> segments)
    : language(std::move(language)), text(std::move(text)), segments(std::move(segments))
{
}

bool Transcript::isEmpty() const
{
    return std::ranges::all_of(text, isLineOrSpace);
}

QString Transcript::timestampedText() const
{
    QStringList lines;
    for (const Segment& segment : segments)
        lines << QStringLiteral("[") + stamp(segment.start) + QStringLiteral("] ") + segment.text;
    return lines.join(u'\n');
}

std::expected<std::string, QString> Transcript::toJson() const
{
    // The ordered type keeps keys as inserted; the plain one would sort them.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Segment& segment : segments) {
        // The library would write such a number as null, which fromJson() refuses.
        if (!std::isfinite(segment.start) || !std::isfinite(segment.end))
            return std::unexpected(QStringLiteral("a segment time is not a finite number"));
        nlohmann::ordered_json item;
        item["start"] = segment.start;
        item["end"] = segment.end;
        item["text"] = segment.text.toStdString();
        list.push_back(std::move(item));
    }
    nlohmann::ordered_json root;
    root["language"] = language.toStdString();
    root["text"] = text.toStdString();
    root["segments"] = std::move(list);
    return root.dump();
}

std::expected<Transcript, QString> Transcript::fromJson(const std::string& json)
{
    // With exceptions off, a syntax error gives a discarded value, which is no object and so fails
    // the check below.
    const nlohmann::json root = nlohmann::json::parse(json, nullptr, false);
    const auto invalid = [] { return std::unexpected(QStringLiteral("not a transcript")); };
    if (!root.is_object())
        return invalid();
    const auto language = root.find("language");
    const auto text = root.find("text");
    const auto list = root.find("segments");
    if (language == root.end() || !language->is_string() || text == root.end() || !text->is_string()
        || list == root.end() || !list->is_array())
        return invalid();
    std::vector<Segment> segments;
    for (const nlohmann::json& item : *list) {
        // One malformed segment refuses the whole transcript.
        if (!item.is_object())
            return invalid();
        const auto start = item.find("start");
        const auto end = item.find("end");
        const auto words = item.find("text");
        // Whole numbers pass too: 3 is read as 3.0.
        if (start == item.end() || !start->is_number() || end == item.end() || !end->is_number()
            || words == item.end() || !words->is_string())
            return invalid();
        segments.push_back({start->get<double>(), end->get<double>(),
                            QString::fromStdString(words->get<std::string>())});
    }
    return Transcript(QString::fromStdString(language->get<std::string>()),
                      QString::fromStdString(text->get<std::string>()), std::move(segments));
}

} // namespace pelmot
