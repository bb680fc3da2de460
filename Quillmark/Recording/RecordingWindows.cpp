#include "Quillmark/Recording/RecordingWindows.h"

#include "Quillmark/Selection/RecordingFrameWindow.h"

namespace pelmot {

RecordingWindows RecordingWindows::standard()
{
    RecordingWindows windows;
    windows.frame = [](Rect area) {
        auto frame = std::make_unique<RecordingFrameWindow>(area);
        frame->show();
        return RecordingWindow::holding(std::move(frame));
    };
    windows.cameraAuthorized = [] { return false; };
    windows.requestCameraAccess = []() -> QCoro::Task<bool> { co_return false; };
    return windows;
}

} // namespace pelmot
