#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>

#include <functional>

namespace pelmot {

// The video editor window.
//
// Stand-in until the video editor is built: it records the files it was asked to open.
namespace VideoEditor {
void open(const QUrl& videoURL, std::function<void(const QUrl&)> onSaved,
          std::function<QCoro::Task<bool>(QUrl)> onUpload);
const QList<QUrl>& openedFiles();
} // namespace VideoEditor

} // namespace pelmot
