#include "RecordingKit/VideoEditor.h"

#include "Platform/Logging.h"

namespace pelmot::VideoEditor {

namespace {
QList<QUrl>& opened()
{
    static QList<QUrl> files;
    return files;
}
} // namespace

void open(const QUrl& videoURL, std::function<void(const QUrl&)>, std::function<QCoro::Task<bool>(QUrl)>)
{
    opened().append(videoURL);
    qCInfo(lcWindows) << "the video editor is not available yet";
}

const QList<QUrl>& openedFiles() { return opened(); }

} // namespace pelmot::VideoEditor
