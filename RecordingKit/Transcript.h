#pragma once

#include <QString>

#include <expected>
#include <string>
#include <vector>

namespace pelmot {

// A recording's words as text, in the timed lines a reader skims and as one block.
struct Transcript {
    struct Segment {
        double start = 0;
        double end = 0;
        QString text;
        bool operator==(const Segment&) const = default;
    };

    QString language;
    QString text;
    std::vector<Segment> segments;

    Transcript() = default;
    Transcript(QString language, std::vector<Segment> segments);
    Transcript(QString language, QString text, std::vector<Segment> segments);
    bool operator==(const Transcript&) const = default;

    bool isEmpty() const;
    // One "[m:ss] text" line per segment, "[h:mm:ss]" past the hour.
    QString timestampedText() const;

    // Compact JSON, keys in a fixed order so the cache and the upload carry the same bytes.
    // Fails on a time that is not finite.
    std::expected<std::string, QString> toJson() const;
    // Every key is required with its type; unknown keys are ignored.
    static std::expected<Transcript, QString> fromJson(const std::string& json);
};

} // namespace pelmot
