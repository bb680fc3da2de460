#include "Quillmark/Cloud/CloudFollowUps.h"

#include "CaptureKit/RecordCoding.h"
#include "CaptureKit/SecurityPolicy.h"
#include "Quillmark/Cloud/CloudStore.h"

#include <QNetworkAccessManager>
#include <QPointer>

#include <cmath>
#include <optional>

namespace pelmot::CloudFollowUps {

namespace {

QCoro::Task<void> send(CloudStore& cloud, QByteArray method, QString itemPath, QByteArray contentType, QByteArray body,
                       CloudMedia media)
{
    const std::optional<QString> token = cloud.token();
    if (!token)
        co_return;
    const QString server = cloud.serverURL();
    const QUrl url(server + QStringLiteral("/api/media/") + QString::number(media.id) + itemPath, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !SecurityPolicy::isSecureTransport(url))
        co_return;
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    request.setRawHeader("Content-Type", contentType);
    QPointer<CloudStore> self(&cloud);
    BoundedTransfer transfer(
        request, [&](const QNetworkRequest& r) { return cloud.network().sendCustomRequest(r, method, body); },
        cloud.transferLimits().sending(body.size()), RedirectRule::sameOrigin);
    // Named before awaiting: g++ 12 destroys a temporary inside a co_await expression twice.
    auto finishing = transfer.finished();
    co_await finishing;
    if (self && transfer.status() == 401)
        self->tokenWasRejected(token, server);
}

std::optional<QByteArray> encoded(const CloudTranscript& transcript)
{
    coding::Json segments = coding::Json::array();
    for (const CloudTranscript::Segment& segment : transcript.segments) {
        if (!std::isfinite(segment.start) || !std::isfinite(segment.end))
            return std::nullopt;
        segments.push_back({{"start", segment.start}, {"end", segment.end}, {"text", coding::toStd(segment.text)}});
    }
    const coding::Json object = {{"language", coding::toStd(transcript.language)},
                                 {"text", coding::toStd(transcript.text)},
                                 {"segments", std::move(segments)}};
    return coding::serialize(object);
}

} // namespace

QCoro::Task<void> setContent(CloudStore& cloud, QString text, CloudMedia media)
{
    const QByteArray body = coding::serialize(coding::Json{{"content", coding::toStd(text)}});
    co_await send(cloud, "PATCH", {}, "application/json", body, std::move(media));
}

QCoro::Task<void> setTranscript(CloudStore& cloud, CloudTranscript transcript, CloudMedia media)
{
    const std::optional<QByteArray> body = encoded(transcript);
    if (!body)
        co_return;
    co_await send(cloud, "PUT", QStringLiteral("/transcript"), "application/json", *body, std::move(media));
}

QCoro::Task<void> setThumbnail(CloudStore& cloud, QByteArray jpeg, CloudMedia media)
{
    co_await send(cloud, "POST", QStringLiteral("/thumbnail"), "image/jpeg", std::move(jpeg), std::move(media));
}

} // namespace pelmot::CloudFollowUps
