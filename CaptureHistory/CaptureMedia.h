#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <array>
#include <expected>
#include <optional>

namespace pelmot {

// The application and window a capture was taken from.
struct AppMetadata {
    QString app;
    // May be empty when the application showed no titled window.
    QString window;
    std::optional<QString> bundleID;
    std::optional<QUrl> bundleURL;

    bool operator==(const AppMetadata&) const = default;
};

// One captured file on disk: a screenshot, a recording or a GIF. The file URL is its identity;
// full equality decides whether an observed record changed.
struct CaptureMedia {
    enum class Kind { screenshot, video, gif };

    QUrl url;
    QDateTime creationDate;
    std::optional<AppMetadata> appMetadata;
    // A recording's length as display text ("1:05"); absent for still images.
    std::optional<QString> duration;
    std::optional<QUrl> cloudURL;
    std::optional<qint64> cloudMediaID;

    CaptureMedia() = default;
    CaptureMedia(QUrl url, QDateTime creationDate, std::optional<AppMetadata> appMetadata = std::nullopt,
                 std::optional<QString> duration = std::nullopt);

    bool operator==(const CaptureMedia&) const = default;

    const QUrl& id() const { return url; }
    // Derived from the file extension on every call; never stored.
    Kind kind() const;
    bool isUploaded() const { return cloudURL.has_value(); }

    // Whether the history index can hold the record: a valid date and a local file URL.
    bool isStorable() const;

    static bool isSupported(const QUrl& url);
    static const QSet<QString>& videoExtensions();
    static const QSet<QString>& imageExtensions();
};

struct CaptureMediaKindInfo {
    static constexpr std::array<CaptureMedia::Kind, 3> allCases{
        CaptureMedia::Kind::screenshot, CaptureMedia::Kind::video, CaptureMedia::Kind::gif};
    static QString rawValue(CaptureMedia::Kind kind);
    static std::optional<CaptureMedia::Kind> fromRawValue(const QString& raw);
};

// The URL's last path component, decoded, ignoring trailing slashes.
QString lastPathComponent(const QUrl& url);
// The lower-cased text after the last dot of the URL's last path component; empty when the name
// has no dot or only a leading one.
QString pathExtension(const QUrl& url);

size_t qHash(const AppMetadata& metadata, size_t seed = 0);
size_t qHash(const CaptureMedia& media, size_t seed = 0);

struct CaptureMediaCodingError {
    QString message;
};

// The history index form: a JSON array of keyed records, dates as seconds since 2001-01-01 UTC,
// absent optional members left out. Encoding fails for a record that could not be read back:
// one without a valid date or whose url is not a local file URL (see `isStorable`).
std::expected<QByteArray, CaptureMediaCodingError> encodeCaptureMediaList(const QList<CaptureMedia>& list);
// Fails for the whole list when any one record is malformed; `url` must be a local file URL.
std::expected<QList<CaptureMedia>, CaptureMediaCodingError> decodeCaptureMediaList(const QByteArray& json);

// One record as a JSON object, in the same form as the elements of the index.
std::expected<QByteArray, CaptureMediaCodingError> encodeCaptureMedia(const CaptureMedia& media);
std::expected<CaptureMedia, CaptureMediaCodingError> decodeCaptureMedia(const QByteArray& json);

// Dates in the stored forms count seconds from 2001-01-01 00:00:00 UTC.
double secondsSinceReferenceDate(const QDateTime& date);
// An invalid date when `seconds` is not finite or out of range.
QDateTime dateFromSecondsSinceReferenceDate(double seconds);

} // namespace pelmot
