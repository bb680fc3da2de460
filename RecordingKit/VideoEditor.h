#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QUrl>

#include <functional>

namespace pelmot {

class VideoEditorController;

// The open video editor windows, at most one per file.
namespace VideoEditor {
// Brings the file's editor to the front, or opens one with these callbacks. An open editor keeps
// the callbacks it was made with.
void open(const QUrl& videoURL, std::function<void(const QUrl&)> onSaved,
          std::function<QCoro::Task<bool>(QUrl)> onUpload);
QList<VideoEditorController*> controllers();
} // namespace VideoEditor

} // namespace pelmot
