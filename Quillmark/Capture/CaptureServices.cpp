#include "Quillmark/Capture/CaptureServices.h"

#include "Quillmark/Capture/Countdown.h"
#include "Quillmark/Capture/ErrorAlert.h"
#include "Quillmark/Capture/NamePrompt.h"
#include "Quillmark/Capture/Toast.h"
#include "Quillmark/Recording/ScreenRecordingSession.h"
#include "Quillmark/Selection/OverlayWindowPool.h"
#include "Quillmark/Selection/ScrollingCaptureSession.h"

#include <QApplication>
#include <QFileDialog>
#include <QImageReader>
#include <QMimeDatabase>

namespace pelmot {

namespace {

std::optional<QString> askForImageFile()
{
    // One filter of every image type the decoder reads; a bare pattern list needs no label.
    QMimeDatabase database;
    QStringList patterns;
    for (const QByteArray& type : QImageReader::supportedMimeTypes())
        patterns << database.mimeTypeForName(QString::fromLatin1(type)).globPatterns();
    patterns.removeDuplicates();
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(patterns.join(u' '));
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

} // namespace

CaptureServices CaptureServices::standard()
{
    return CaptureServices{
        .makeSelection =
            [overlays = std::make_shared<OverlayWindowPool>()](SelectionPurpose purpose, bool windowMode,
                                                                OverlayOptions options) {
                SelectionEnvironment environment = SelectionEnvironment::current();
                environment.overlayWindows = overlays;
                return std::make_unique<SelectionController>(purpose, windowMode, std::move(options),
                                                             std::move(environment));
            },
        .makeScrollingSession = [](Rect area) { return std::make_unique<ScrollingCaptureSession>(area); },
        .makeRecordingSession =
            [](Rect area, bool gif, std::optional<AppMetadata> source, CaptureCoordinator& coordinator)
            -> std::shared_ptr<RecordingSession> {
            return RecordingSession::make<ScreenRecordingSession>(area, gif, std::move(source), coordinator);
        },
        .countdown = &Countdown::run,
        .playSound = &Sounds::play,
        .beep = &QApplication::beep,
        .toast = [](const QString& message, const QString& symbol) { Toast::show(message, symbol); },
        .askName = &NamePrompt::ask,
        .present = &ErrorAlert::present,
        .chooseImageFile = &askForImageFile,
    };
}

} // namespace pelmot
