/*
 * Keeps a process-wide list of open editor windows and reuses the one already showing a URL. A new
 * editor is listed until its close handler takes it out, which happens before Qt deletes the
 * closed window, so the list holds no dead pointers.
 */
#include "RecordingKit/VideoEditor.h"

#include "Platform/FloatingWindows.h"
#include "Platform/ScreenFit.h"
#include "RecordingKit/VideoEditorController.h"

#include <QPointer>

namespace pelmot::VideoEditor {

namespace {
QList<VideoEditorController*>& list()
{
    static QList<VideoEditorController*> editors;
    return editors;
}

void bringToFront(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}
} // namespace

void open(const QUrl& videoURL, std::function<void(const QUrl&)> onSaved,
          std::function<QCoro::Task<bool>(QUrl)> onUpload)
{
    // URLs are compared as given, so two spellings of one path would count as two files.
    for (VideoEditorController* editor : list()) {
        if (editor->videoURL() == videoURL) {
            bringToFront(editor);
            return;
        }
    }
    auto* editor = new VideoEditorController(videoURL, std::move(onSaved), std::move(onUpload));
    editor->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<VideoEditorController> weak(editor);
    editor->onClose = [weak] {
        if (weak)
            list().removeAll(weak.data());
    };
    list().append(editor);
    platform::ScreenFit::centre(*editor);
    platform::ScreenFit::watch(*editor);
    platform::FloatingWindows::openAbovePanels(*editor);
    bringToFront(editor);
}

// Returns a copy, so a caller can close editors while looping over it.
QList<VideoEditorController*> controllers() { return list(); }

} // namespace pelmot::VideoEditor
