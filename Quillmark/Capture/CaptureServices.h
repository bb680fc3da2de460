#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "CaptureKit/CaptureError.h"
#include "CaptureKit/Sounds.h"
#include "Platform/Geometry.h"
#include "Quillmark/Selection/SelectionController.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace pelmot {

class CaptureCoordinator;
class RecordingSession;
class ScrollingCaptureSession;

// What the coordinator reaches outside itself for: the objects that live for one use, and the
// sounds, dialogs and messages its workflows end in. `standard()` fills every field with the
// application's own; an embedder (a test, a benchmark) may replace any of them.
struct CaptureServices {
    std::function<std::unique_ptr<SelectionController>(SelectionPurpose, bool windowMode, OverlayOptions)> makeSelection;
    std::function<std::unique_ptr<ScrollingCaptureSession>(Rect area)> makeScrollingSession;
    std::function<std::shared_ptr<RecordingSession>(Rect area, bool gif, std::optional<AppMetadata> source,
                                                    CaptureCoordinator& coordinator)>
        makeRecordingSession;
    std::function<QCoro::Task<bool>(int seconds, Rect on, std::function<void()> tick, std::function<bool()> abandoned)>
        countdown;
    std::function<void(Sounds::Event)> playSound;
    std::function<void()> beep;
    std::function<void(const QString& message, const QString& symbol)> toast;
    std::function<std::optional<QString>(const QString& defaultName)> askName;
    std::function<void(const CaptureError&)> present;
    // The image file the user picks in an open dialog, or nothing when cancelled.
    std::function<std::optional<QString>()> chooseImageFile;

    static CaptureServices standard();
};

} // namespace pelmot
