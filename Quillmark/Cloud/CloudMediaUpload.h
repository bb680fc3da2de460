#pragma once

#include "Quillmark/Cloud/CloudError.h"
#include "Quillmark/Cloud/CloudRecords.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <expected>
#include <functional>
#include <optional>

namespace pelmot {

class CloudStore;

// Sending one finished file to the cloud service as a new item.
namespace CloudMediaUpload {

// The content type the server files the item under, from the file's extension in any case.
QString mimeType(const QString& fileName);

// The upload address: the server text as typed, the media path, and the options as query items.
// Nothing when that gives no http or https address.
std::optional<QUrl> address(const QString& server, const CloudUploadOptions& options);

// Streams `file` from disk as the body, so a long recording costs no more memory than a
// screenshot. `progress` hears the fraction sent on the main thread. A success joins the recent
// uploads; a refused token signs the session out.
QCoro::Task<std::expected<CloudMedia, CloudError>> upload(CloudStore& cloud, QString file, CloudUploadOptions options,
                                                          std::function<void(double)> progress);

} // namespace CloudMediaUpload

} // namespace pelmot
