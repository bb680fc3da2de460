#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "Quillmark/Cloud/CloudStore.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace pelmot {

// The upload of one capture to the cloud service.
//
// Stand-in until the upload flow is built: it checks the sign-in like the real flow, then uploads
// nothing and answers that nothing was uploaded.
namespace CloudUpload {
// The server's record of the uploaded file, or nothing when it was not uploaded (signed out,
// cancelled or failed; the flow reports failures itself). `exported` is sent instead of the
// media's own file when given; `progress` hears fractions from 0 to 1 on the main thread.
QCoro::Task<std::optional<CloudStore::Media>> upload(CloudStore& cloud, CaptureMedia media,
                                                     std::optional<QUrl> exported, bool showToast,
                                                     std::function<void(double)> progress);
} // namespace CloudUpload

} // namespace pelmot
