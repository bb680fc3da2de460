/*
 * Describes a captured file, derives its kind from the file extension, and converts records to and
 * from the JSON of the history index. The list and single-record functions share encodeRecord()
 * and decodeRecord(), so both forms stay alike. Reading and writing apply the same two rules, a
 * local file URL and a date within a fixed range, so that a record with a URL or date the reader
 * would refuse is not written. Failures travel back as CaptureMediaCodingError values, and the
 * first one ends the whole conversion.
 */
#include "CaptureHistory/CaptureMedia.h"

#include "CaptureKit/RecordCoding.h"

#include <QHashFunctions>

#include <cmath>

namespace pelmot {

namespace {

using coding::Json;

// Both date conversions shift by this offset, so changing it would move the dates read from an
// existing index.
constexpr qint64 referenceDateMSecsSinceEpoch = 978307200000;  // 2001-01-01T00:00:00Z
// Far beyond any real capture, well inside what QDateTime and a double hold exactly to the ms.
constexpr double largestStoredSeconds = 1.0e11;

std::unexpected<CaptureMediaCodingError> codingError(const QString& message)
{
    return std::unexpected(CaptureMediaCodingError{message});
}

// The index names files on this computer; anything else in "url" was not written by us and would
// send the history's open, copy and delete actions somewhere unexpected.
bool isLocalFileURL(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    const QString host = url.host();
    return (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        && url.path().startsWith(QLatin1Char('/'));
}

// Turns an error of the coding helpers into this file's error type, keeping its description as the
// message.
std::unexpected<CaptureMediaCodingError> codingError(const coding::DecodingError& error)
{
    return codingError(coding::fromStd(error.description));
}

std::expected<AppMetadata, CaptureMediaCodingError> decodeAppMetadata(const Json& object)
{
    if (!object.is_object())
        return codingError(QStringLiteral("appMetadata is not an object"));
    const auto app = coding::string(object, "app");
    const auto window = coding::string(object, "window");
    const auto bundleID = coding::optional(object, "bundleID", coding::string);
    const auto bundleURL = coding::optional(object, "bundleURL", coding::url);
    // All four members are read first and the first error in this order is reported. The values
    // may be dereferenced only after this loop, since an expected that holds an error has no
    // value.
    for (const coding::DecodingError* error : {app ? nullptr : &app.error(), window ? nullptr : &window.error(),
                                               bundleID ? nullptr : &bundleID.error(),
                                               bundleURL ? nullptr : &bundleURL.error()})
        if (error)
            return codingError(*error);
    return AppMetadata{.app = *app, .window = *window, .bundleID = *bundleID, .bundleURL = *bundleURL};
}

std::expected<CaptureMedia, CaptureMediaCodingError> decodeRecord(const Json& object)
{
    if (!object.is_object())
        return codingError(QStringLiteral("a record is not an object"));
    CaptureMedia media;

    const auto url = coding::url(object, "url");
    if (!url)
        return codingError(url.error());
    if (!isLocalFileURL(*url))
        return codingError(QStringLiteral("record: “url” is not a local file URL"));
    media.url = *url;

    const auto seconds = coding::number(object, "creationDate");
    if (!seconds)
        return codingError(seconds.error());
    // The conversion answers an out-of-range number with an invalid date instead of an error, so
    // the validity test that follows is what rejects the record.
    media.creationDate = dateFromSecondsSinceReferenceDate(*seconds);
    if (!media.creationDate.isValid())
        return codingError(QStringLiteral("record: “creationDate” is out of range"));

    // A missing member and an explicit null both leave the metadata unset. Anything else has to
    // decode, or the whole record fails.
    if (const Json* metadata = coding::member(object, "appMetadata"); metadata && !metadata->is_null()) {
        auto decoded = decodeAppMetadata(*metadata);
        if (!decoded)
            return std::unexpected(decoded.error());
        media.appMetadata = std::move(*decoded);
    }
    // Two layers are at work: the outer result tells whether reading failed, and the optional
    // inside it whether the member was there. Absence is therefore no error, but a malformed value
    // is.
    const auto duration = coding::optional(object, "duration", coding::string);
    if (!duration)
        return codingError(duration.error());
    media.duration = *duration;
    const auto cloudURL = coding::optional(object, "cloudURL", coding::url);
    if (!cloudURL)
        return codingError(cloudURL.error());
    media.cloudURL = *cloudURL;
    const auto cloudMediaID = coding::optional(object, "cloudMediaID", coding::integer);
    if (!cloudMediaID)
        return codingError(cloudMediaID.error());
    media.cloudMediaID = *cloudMediaID;
    return media;
}

std::expected<Json, CaptureMediaCodingError> encodeRecord(const CaptureMedia& media)
{
    // Checked before anything is built, with the same URL test and date limit that decoding
    // applies.
    if (!media.isStorable())
        return codingError(QStringLiteral("a record has no valid date or no local file URL"));
    Json object = Json::object();
    object["url"] = coding::urlText(media.url);
    // Milliseconds survive as a fraction: 2001-01-01T00:00:01.500Z is written as 1.5.
    object["creationDate"] = secondsSinceReferenceDate(media.creationDate);
    if (media.appMetadata) {
        const AppMetadata& metadata = *media.appMetadata;
        Json nested = Json::object();
        // These two are written even when empty, because decodeAppMetadata() requires both; the
        // bundle members are left out when unset.
        nested["app"] = metadata.app.toStdString();
        nested["window"] = metadata.window.toStdString();
        if (metadata.bundleID)
            nested["bundleID"] = metadata.bundleID->toStdString();
        if (metadata.bundleURL)
            nested["bundleURL"] = coding::urlText(*metadata.bundleURL);
        object["appMetadata"] = std::move(nested);
    }
    if (media.duration)
        object["duration"] = media.duration->toStdString();
    if (media.cloudURL)
        object["cloudURL"] = coding::urlText(*media.cloudURL);
    if (media.cloudMediaID)
        object["cloudMediaID"] = std::int64_t(*media.cloudMediaID);
    return object;
}

} // namespace

// The cloud members are not parameters and start unset; they have to be assigned afterwards.
CaptureMedia::CaptureMedia(QUrl url, QDateTime creationDate, std::optional<AppMetadata> appMetadata,
                           std::optional<QString> duration)
    : url(std::move(url)), creationDate(std::move(creationDate)), appMetadata(std::move(appMetadata)),
      duration(std::move(duration))
{
}

QString lastPathComponent(const QUrl& url)
{
    // Decoding comes first, so "/shots/a%20b/" loses its slash and yields "a b". The loop stops at
    // a length of one, so the root "/" stays whole and gives an empty name.
    QString path = url.path(QUrl::FullyDecoded);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString pathExtension(const QUrl& url)
{
    const QString name = lastPathComponent(url);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Covers no dot (-1) and a leading dot (0), so ".png" has no extension, while "clip.MP4" has
    // its dot at 4 and gives "mp4".
    if (dot <= 0)
        return {};
    return name.mid(dot + 1).toLower();
}

CaptureMedia::Kind CaptureMedia::kind() const
{
    const QString extension = pathExtension(url);
    if (extension == QLatin1String("gif"))
        return Kind::gif;
    if (videoExtensions().contains(extension))
        return Kind::video;
    // Everything else lands here, including extensions that isSupported() refuses, so this result
    // does not show that a file is supported.
    return Kind::screenshot;
}

bool CaptureMedia::isStorable() const
{
    // Validity is tested first so that the arithmetic runs on a real date. The limit is the one
    // used when reading and applies in both directions, since dates before 2001 are negative.
    return creationDate.isValid() && std::abs(secondsSinceReferenceDate(creationDate)) <= largestStoredSeconds
        && isLocalFileURL(url);
}

bool CaptureMedia::isSupported(const QUrl& url)
{
    // "gif" is in neither set, so it needs its own test here, as it does in kind().
    const QString extension = pathExtension(url);
    return extension == QLatin1String("gif") || videoExtensions().contains(extension)
        || imageExtensions().contains(extension);
}

const QSet<QString>& CaptureMedia::videoExtensions()
{
    // Built once on the first call, so the returned reference stays valid. Entries must be lower
    // case, because pathExtension() lower-cases what is looked up.
    static const QSet<QString> extensions{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")};
    return extensions;
}

const QSet<QString>& CaptureMedia::imageExtensions()
{
    // kind() does not consult this set, so an extension added here is accepted by isSupported()
    // and classed as a screenshot.
    static const QSet<QString> extensions{
        QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("heic"),
        QStringLiteral("tiff"), QStringLiteral("tif"), QStringLiteral("webp"), QStringLiteral("bmp")};
    return extensions;
}

QString CaptureMediaKindInfo::rawValue(CaptureMedia::Kind kind)
{
    switch (kind) {
    case CaptureMedia::Kind::screenshot:
        return QStringLiteral("screenshot");
    case CaptureMedia::Kind::video:
        return QStringLiteral("video");
    case CaptureMedia::Kind::gif:
        return QStringLiteral("gif");
    }
    return {};
}

std::optional<CaptureMedia::Kind> CaptureMediaKindInfo::fromRawValue(const QString& raw)
{
    // Searching through rawValue() keeps both directions in step. The match is exact, so "Video"
    // finds nothing.
    for (const CaptureMedia::Kind kind : allCases) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

size_t qHash(const AppMetadata& metadata, size_t seed)
{
    // Each optional contributes its value and whether it is set, so an unset member and one set to
    // an empty value, which compare as different, also feed different input to the hash.
    return qHashMulti(seed, metadata.app, metadata.window, metadata.bundleID.value_or(QString()),
                      metadata.bundleID.has_value(), metadata.bundleURL.value_or(QUrl()),
                      metadata.bundleURL.has_value());
}

size_t qHash(const CaptureMedia& media, size_t seed)
{
    // Each member that equality compares goes into the hash, so changing one, such as cloudURL,
    // changes the hash; a record used as a hash key must not be edited in place.
    size_t hash = qHashMulti(seed, media.url, media.creationDate, media.duration.value_or(QString()),
                             media.duration.has_value(), media.cloudURL.value_or(QUrl()),
                             media.cloudURL.has_value(), media.cloudMediaID.value_or(0),
                             media.cloudMediaID.has_value());
    if (media.appMetadata)
        hash = qHash(*media.appMetadata, hash);
    return hash;
}

double secondsSinceReferenceDate(const QDateTime& date)
{
    // The subtraction is done in whole milliseconds before the change to double. Milliseconds
    // since the epoch are counted in UTC, so the date's own time zone does not affect the result.
    return double(date.toMSecsSinceEpoch() - referenceDateMSecsSinceEpoch) / 1000.0;
}

QDateTime dateFromSecondsSinceReferenceDate(double seconds)
{
    // Must precede the rounding: llround has no defined result for NaN or infinity, and the limit
    // keeps the product well inside qint64.
    if (!std::isfinite(seconds) || std::abs(seconds) > largestStoredSeconds)
        return {};
    // Rounding undoes the binary error of the fraction: 1.005 * 1000 comes out just below 1005,
    // and cutting it off would lose a millisecond.
    const auto milliseconds = static_cast<qint64>(std::llround(seconds * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(milliseconds + referenceDateMSecsSinceEpoch, Qt::UTC);
}

std::expected<QByteArray, CaptureMediaCodingError> encodeCaptureMediaList(const QList<CaptureMedia>& list)
{
    Json array = Json::array();
    for (const CaptureMedia& media : list) {
        // One record that cannot be stored fails the whole list and no bytes are returned, so a
        // caller that wants the rest saved has to filter with isStorable() first.
        auto object = encodeRecord(media);
        if (!object)
            return std::unexpected(object.error());
        array.push_back(std::move(*object));
    }
    return coding::serialize(array);
}

std::expected<QList<CaptureMedia>, CaptureMediaCodingError> decodeCaptureMediaList(const QByteArray& bytes)
{
    const auto json = coding::parse(bytes);
    if (!json)
        return codingError(QStringLiteral("the text is not valid JSON"));
    if (!json->is_array())
        return codingError(QStringLiteral("the history index is not a list"));
    QList<CaptureMedia> list;
    list.reserve(qsizetype(json->size()));
    for (const Json& element : *json) {
        auto media = decodeRecord(element);
        // The records read so far are discarded with the error, so a caller never gets a shortened
        // list that looks complete.
        if (!media)
            return std::unexpected(media.error());
        list.append(std::move(*media));
    }
    return list;
}

std::expected<QByteArray, CaptureMediaCodingError> encodeCaptureMedia(const CaptureMedia& media)
{
    auto object = encodeRecord(media);
    if (!object)
        return std::unexpected(object.error());
    return coding::serialize(*object);
}

std::expected<CaptureMedia, CaptureMediaCodingError> decodeCaptureMedia(const QByteArray& bytes)
{
    const auto json = coding::parse(bytes);
    if (!json)
        return codingError(QStringLiteral("the text is not valid JSON"));
    // A list passed here is refused by the object test in decodeRecord(), even if it holds a
    // single record.
    return decodeRecord(*json);
}

} // namespace pelmot
