/*
 * Connects each kind of recording window to the class that implements it. The session calls a
 * factory when it wants that window and gets back a holder, whose close() closes what was made.
 */
#include "Quillmark/Recording/RecordingWindows.h"

#include "Quillmark/Recording/CameraBubble.h"
#include "Quillmark/Recording/ClickHighlighter.h"
#include "Quillmark/Recording/DimView.h"
#include "Quillmark/Recording/KeystrokeOverlay.h"
#include "Quillmark/Recording/RecorderControlsView.h"
#include "Quillmark/Recording/RecordingFrameWindow.h"

namespace pelmot {

RecordingWindows RecordingWindows::standard()
{
    // Every factory is filled in, so with this set the session's checks for an empty one always
    // pass.
    return RecordingWindows{
        .frame = [](Rect area) { return RecordingWindow::holding(RecordingFrameWindow::showFrame(area)); },
        .dim = [](Rect area) { return RecordingWindow::holding(DimView::showDim(area)); },
        .clicks = [](ClickHighlightColor color) {
            return RecordingWindow::holding(std::make_unique<ClickHighlighter>(color));
        },
        .keys = [](Rect area) { return RecordingWindow::holding(std::make_unique<KeystrokeOverlay>(area)); },
        .camera = [](Rect area, const CaptureSettings& settings) {
            // The settings are those of the call, so a bubble switched on during a recording gets
            // the current ones.
            return RecordingWindow::holding(std::make_unique<CameraBubble>(area, settings));
        },
        .cameraAuthorized = [] { return CameraBubble::authorization() == CameraBubble::Authorization::authorized; },
        .requestCameraAccess = &CameraBubble::requestAccess,
        .controls = [](RecordingSession& session, Rect area) {
            // The session passes itself only once its recorder has started.
            return RecordingWindow::holding(RecorderControlsView::showControls(session, area));
        },
    };
}

} // namespace pelmot
