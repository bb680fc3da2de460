#include "Quillmark/Cloud/CloudMediaUpload.h"

#include "CaptureKit/SecurityPolicy.h"
#include "Localization/ErrorDetail.h"
#include "Localization/L10n.h"
#include "Quillmark/Cloud/CloudAddress.h"
#include "Quillmark/Cloud/CloudCoding.h"
#include "Quillmark/Cloud/CloudStore.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

namespace pelmot::CloudMediaUpload {

namespace {

// Only the characters a URL path allows stay as typed, so the server gets back the exact name.
QByteArray encodedFileName(const QString& name)
{
    const QByteArray encoded = QUrl::toPercentEncoding(name, "!$&'()*+,;=:@/");
    return encoded.isEmpty() ? QByteArrayLiteral("file") : encoded;
}

// A transfer that ended without an answer. A server that took the connection and then closed it
// was reached, and may even hold the file, so only a connection that never formed says the server
// cannot be reached.
CloudError noAnswer(const CloudStore& cloud, const QNetworkReply& reply)
{
    if (reply.error() == QNetworkReply::RemoteHostClosedError)
        return CloudError::message(
            withDetail(L("The connection to Pelmot Cloud was closed before the server answered"), reply.errorString()));
    return cloud.unreachable();
}

} // namespace

QString mimeType(const QString& fileName)
{
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (extension == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    if (extension == QLatin1String("mp4") || extension == QLatin1String("m4v"))
        return QStringLiteral("video/mp4");
    if (extension == QLatin1String("mov"))
        return QStringLiteral("video/quicktime");
    return QStringLiteral("application/octet-stream");
}

std::optional<QUrl> address(const QString& server, const CloudUploadOptions& options)
{
    QList<QPair<QString, QString>> items;
    if (options.name && !options.name->isEmpty())
        items.append({QStringLiteral("name"), *options.name});
    if (!options.tags.isEmpty())
        items.append({QStringLiteral("tags"), options.tags.join(QLatin1Char(','))});
    if (options.privacy)
        items.append({QStringLiteral("privacy"), *options.privacy});
    if (options.expiresInDays)
        items.append({QStringLiteral("expiresInDays"), QString::number(*options.expiresInDays)});
    if (options.duration)
        items.append({QStringLiteral("duration"), QString::number(*options.duration, 'f', 1)});
    QString text = server + QStringLiteral("/api/media");
    if (!items.isEmpty())
        text += QLatin1Char('?') + CloudAddress::encodedQuery(items);
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

QCoro::Task<std::expected<CloudMedia, CloudError>> upload(CloudStore& cloud, QString file, CloudUploadOptions options,
                                                          std::function<void(double)> progress)
{
    const CloudStore::Session session = cloud.session();
    const std::optional<QString>& token = session.token;
    if (!token)
        co_return std::unexpected(CloudError::notSignedIn());
    const QString server = cloud.serverURL();
    const std::optional<QUrl> url = address(server, options);
    if (!url)
        co_return std::unexpected(CloudError::message(L("Invalid server URL.")));
    // The token goes only where nobody can read it on the way.
    if (!SecurityPolicy::isSecureTransport(*url))
        co_return std::unexpected(
            CloudError::message(L("Pelmot Cloud at %@ isn’t a secure address. Use an https address.", server)));

    auto body = std::make_unique<QFile>(file);
    if (!body->open(QIODevice::ReadOnly))
        co_return std::unexpected(
            CloudError::message(withDetail(L("Can’t read %@", QFileInfo(file).fileName()), body->errorString())));

    QNetworkRequest request(*url);
    // Qt would otherwise copy a body it may have to send again into memory first.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, mimeType(file));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    request.setRawHeader("X-File-Name", encodedFileName(QFileInfo(file).fileName()));
    if (options.password && !options.password->isEmpty())
        request.setRawHeader("X-Share-Password", QUrl::toPercentEncoding(*options.password, {}, "-._~"));

    QPointer<CloudStore> self(&cloud);
    // A redirect that keeps the verb sends the file again from its start.
    QFile* device = body.get();
    BoundedTransfer transfer(
        request,
        [&cloud, device](const QNetworkRequest& r) {
            device->seek(0);
            return cloud.network().post(r, device);
        },
        cloud.uploadLimits(), RedirectRule::sameOrigin);
    body.release()->setParent(&transfer.reply());
    QObject::connect(&transfer.reply(), &QNetworkReply::uploadProgress, &transfer.reply(), [progress](qint64 sent, qint64 total) {
        if (total > 0 && progress)
            progress(double(sent) / double(total));
    });
    // Named before awaiting: g++ 12 destroys a temporary inside a co_await expression twice.
    auto finishing = transfer.finished();
    co_await finishing;
    if (!self)
        co_return std::unexpected(CloudError::message({}));
    if (const auto failure = transfer.failure())
        co_return std::unexpected(CloudError::message(BoundedTransfer::message(*failure)));
    if (transfer.status() == 0)
        co_return std::unexpected(noAnswer(cloud, transfer.reply()));
    const QByteArray& answer = transfer.body();
    if (const auto checked = CloudStore::check(transfer.status(), answer); !checked) {
        if (checked.error() == CloudError::unauthorized())
            cloud.tokenWasRejected(token, server);
        co_return std::unexpected(checked.error());
    }
    const auto decoded = CloudCoding::decode<CloudMediaResponse>(answer);
    if (!decoded)
        co_return std::unexpected(
            CloudError::message(L("The data couldn’t be read because it isn’t in the correct format.")));
    cloud.addUpload(decoded->media, session);
    co_return decoded->media;
}

} // namespace pelmot::CloudMediaUpload
