#include "CaptureHistory/CaptureMedia.h"

#include "Platform/StoredJson.h"

#include <QHashFunctions>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace pelmot {

namespace {

using Json = nlohmann::ordered_json;

constexpr qint64 referenceDateMSecsSinceEpoch = 978307200000;  // 2001-01-01T00:00:00Z
// Far beyond any real capture, well inside what QDateTime and a double hold exactly to the ms.
constexpr double largestStoredSeconds = 1.0e11;

std::unexpected<CaptureMediaCodingError> codingError(const QString& message)
{
    return std::unexpected(CaptureMediaCodingError{message});
}

QString urlText(const QUrl& url) { return url.toString(QUrl::FullyEncoded); }

std::optional<QUrl> parseURL(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    return url;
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

// Members of a keyed object: an absent or null optional member reads as absent, any other type
// than the expected one fails the whole record.
class Reader {
public:
    Reader(const Json& object, const char* what) : m_object(object), m_what(what) {}

    const Json* member(const char* key) const
    {
        const auto it = m_object.find(key);
        if (it == m_object.end() || it->is_null())
            return nullptr;
        return &*it;
    }

    std::expected<std::optional<QString>, CaptureMediaCodingError> text(const char* key) const
    {
        const Json* value = member(key);
        if (!value)
            return std::optional<QString>();
        if (!value->is_string())
            return wrongType(key);
        return QString::fromStdString(value->get<std::string>());
    }

    std::expected<std::optional<QUrl>, CaptureMediaCodingError> url(const char* key) const
    {
        const Json* value = member(key);
        if (!value)
            return std::optional<QUrl>();
        if (!value->is_string())
            return wrongType(key);
        auto url = parseURL(value->get<std::string>());
        if (!url)
            return codingError(QStringLiteral("%1: “%2” is not a valid URL").arg(m_what, key));
        return url;
    }

    std::expected<std::optional<double>, CaptureMediaCodingError> number(const char* key) const
    {
        const Json* value = member(key);
        if (!value)
            return std::optional<double>();
        if (!value->is_number())
            return wrongType(key);
        return value->get<double>();
    }

    // Only JSON integers that fit 64 signed bits: an identifier must never be rounded.
    std::expected<std::optional<qint64>, CaptureMediaCodingError> integer(const char* key) const
    {
        const Json* value = member(key);
        if (!value)
            return std::optional<qint64>();
        if (value->is_number_unsigned()) {
            const auto unsignedValue = value->get<std::uint64_t>();
            if (unsignedValue > std::uint64_t(std::numeric_limits<qint64>::max()))
                return codingError(QStringLiteral("%1: “%2” is out of range").arg(m_what, key));
            return qint64(unsignedValue);
        }
        if (value->is_number_integer())
            return qint64(value->get<std::int64_t>());
        return wrongType(key);
    }

    std::unexpected<CaptureMediaCodingError> missing(const char* key) const
    {
        return codingError(QStringLiteral("%1: “%2” is missing").arg(m_what, key));
    }

private:
    std::unexpected<CaptureMediaCodingError> wrongType(const char* key) const
    {
        return codingError(QStringLiteral("%1: “%2” has the wrong type").arg(m_what, key));
    }

    const Json& m_object;
    QString m_what;
};

std::expected<AppMetadata, CaptureMediaCodingError> decodeAppMetadata(const Json& object)
{
    if (!object.is_object())
        return codingError(QStringLiteral("appMetadata is not an object"));
    const Reader reader(object, "appMetadata");
    AppMetadata metadata;
    auto app = reader.text("app");
    if (!app)
        return std::unexpected(app.error());
    if (!*app)
        return reader.missing("app");
    metadata.app = **app;
    auto window = reader.text("window");
    if (!window)
        return std::unexpected(window.error());
    if (!*window)
        return reader.missing("window");
    metadata.window = **window;
    auto bundleID = reader.text("bundleID");
    if (!bundleID)
        return std::unexpected(bundleID.error());
    metadata.bundleID = *bundleID;
    auto bundleURL = reader.url("bundleURL");
    if (!bundleURL)
        return std::unexpected(bundleURL.error());
    metadata.bundleURL = *bundleURL;
    return metadata;
}

std::expected<CaptureMedia, CaptureMediaCodingError> decodeRecord(const Json& object)
{
    if (!object.is_object())
        return codingError(QStringLiteral("a record is not an object"));
    const Reader reader(object, "record");
    CaptureMedia media;

    auto url = reader.url("url");
    if (!url)
        return std::unexpected(url.error());
    if (!*url)
        return reader.missing("url");
    if (!isLocalFileURL(**url))
        return codingError(QStringLiteral("record: “url” is not a local file URL"));
    media.url = **url;

    auto seconds = reader.number("creationDate");
    if (!seconds)
        return std::unexpected(seconds.error());
    if (!*seconds)
        return reader.missing("creationDate");
    media.creationDate = dateFromSecondsSinceReferenceDate(**seconds);
    if (!media.creationDate.isValid())
        return codingError(QStringLiteral("record: “creationDate” is out of range"));

    if (const Json* metadata = reader.member("appMetadata")) {
        auto decoded = decodeAppMetadata(*metadata);
        if (!decoded)
            return std::unexpected(decoded.error());
        media.appMetadata = std::move(*decoded);
    }
    auto duration = reader.text("duration");
    if (!duration)
        return std::unexpected(duration.error());
    media.duration = *duration;
    auto cloudURL = reader.url("cloudURL");
    if (!cloudURL)
        return std::unexpected(cloudURL.error());
    media.cloudURL = *cloudURL;
    auto cloudMediaID = reader.integer("cloudMediaID");
    if (!cloudMediaID)
        return std::unexpected(cloudMediaID.error());
    media.cloudMediaID = *cloudMediaID;
    return media;
}

std::expected<Json, CaptureMediaCodingError> encodeRecord(const CaptureMedia& media)
{
    if (!media.isStorable())
        return codingError(QStringLiteral("a record has no valid date or no local file URL"));
    Json object = Json::object();
    object["url"] = urlText(media.url).toStdString();
    object["creationDate"] = secondsSinceReferenceDate(media.creationDate);
    if (media.appMetadata) {
        const AppMetadata& metadata = *media.appMetadata;
        Json nested = Json::object();
        nested["app"] = metadata.app.toStdString();
        nested["window"] = metadata.window.toStdString();
        if (metadata.bundleID)
            nested["bundleID"] = metadata.bundleID->toStdString();
        if (metadata.bundleURL)
            nested["bundleURL"] = urlText(*metadata.bundleURL).toStdString();
        object["appMetadata"] = std::move(nested);
    }
    if (media.duration)
        object["duration"] = media.duration->toStdString();
    if (media.cloudURL)
        object["cloudURL"] = urlText(*media.cloudURL).toStdString();
    if (media.cloudMediaID)
        object["cloudMediaID"] = std::int64_t(*media.cloudMediaID);
    return object;
}

QByteArray serialize(const Json& json)
{
    // Texts come from other programs (window titles); invalid UTF-8 is replaced, never fatal.
    return QByteArray::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::expected<Json, CaptureMediaCodingError> parse(const QByteArray& bytes)
{
    auto json = platform::parseJson<Json>(bytes);
    if (!json)
        return codingError(QStringLiteral("the text is not valid JSON or nests too deeply"));
    return std::move(*json);
}

} // namespace

CaptureMedia::CaptureMedia(QUrl url, QDateTime creationDate, std::optional<AppMetadata> appMetadata,
                           std::optional<QString> duration)
    : url(std::move(url)), creationDate(std::move(creationDate)), appMetadata(std::move(appMetadata)),
      duration(std::move(duration))
{
}

QString lastPathComponent(const QUrl& url)
{
    QString path = url.path(QUrl::FullyDecoded);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString pathExtension(const QUrl& url)
{
    const QString name = lastPathComponent(url);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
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
    return Kind::screenshot;
}

bool CaptureMedia::isStorable() const
{
    return creationDate.isValid() && std::abs(secondsSinceReferenceDate(creationDate)) <= largestStoredSeconds
        && isLocalFileURL(url);
}

bool CaptureMedia::isSupported(const QUrl& url)
{
    const QString extension = pathExtension(url);
    return extension == QLatin1String("gif") || videoExtensions().contains(extension)
        || imageExtensions().contains(extension);
}

const QSet<QString>& CaptureMedia::videoExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")};
    return extensions;
}

const QSet<QString>& CaptureMedia::imageExtensions()
{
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
    for (const CaptureMedia::Kind kind : allCases) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

size_t qHash(const AppMetadata& metadata, size_t seed)
{
    return qHashMulti(seed, metadata.app, metadata.window, metadata.bundleID.value_or(QString()),
                      metadata.bundleID.has_value(), metadata.bundleURL.value_or(QUrl()),
                      metadata.bundleURL.has_value());
}

size_t qHash(const CaptureMedia& media, size_t seed)
{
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
    return double(date.toMSecsSinceEpoch() - referenceDateMSecsSinceEpoch) / 1000.0;
}

QDateTime dateFromSecondsSinceReferenceDate(double seconds)
{
    if (!std::isfinite(seconds) || std::abs(seconds) > largestStoredSeconds)
        return {};
    const auto milliseconds = static_cast<qint64>(std::llround(seconds * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(milliseconds + referenceDateMSecsSinceEpoch, Qt::UTC);
}

std::expected<QByteArray, CaptureMediaCodingError> encodeCaptureMediaList(const QList<CaptureMedia>& list)
{
    Json array = Json::array();
    for (const CaptureMedia& media : list) {
        auto object = encodeRecord(media);
        if (!object)
            return std::unexpected(object.error());
        array.push_back(std::move(*object));
    }
    return serialize(array);
}

std::expected<QList<CaptureMedia>, CaptureMediaCodingError> decodeCaptureMediaList(const QByteArray& bytes)
{
    auto json = parse(bytes);
    if (!json)
        return std::unexpected(json.error());
    if (!json->is_array())
        return codingError(QStringLiteral("the history index is not a list"));
    QList<CaptureMedia> list;
    list.reserve(qsizetype(json->size()));
    for (const Json& element : *json) {
        auto media = decodeRecord(element);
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
    return serialize(*object);
}

std::expected<CaptureMedia, CaptureMediaCodingError> decodeCaptureMedia(const QByteArray& bytes)
{
    auto json = parse(bytes);
    if (!json)
        return std::unexpected(json.error());
    return decodeRecord(*json);
}

} // namespace pelmot
