#include "Quillmark/Cloud/CloudUpload.h"

namespace pelmot::CloudUpload {

QCoro::Task<std::optional<CloudStore::Media>> upload(CloudStore& cloud, CaptureMedia, std::optional<QUrl>, bool,
                                                     std::function<void(double)>)
{
    if (!cloud.isSignedIn())
        co_return std::nullopt;
    co_return std::nullopt;
}

} // namespace pelmot::CloudUpload
