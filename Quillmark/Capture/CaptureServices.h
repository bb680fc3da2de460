#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "Platform/Geometry.h"
#include "Quillmark/Recording/RecordingHost.h"
#include "Quillmark/Selection/SelectionController.h"
#include "Quillmark/Shared/FeedbackServices.h"
#include "RecordingKit/ArmedSound.h"

#include <functional>
#include <memory>
#include <optional>

namespace pelmot {

class RecordingSession;
class ScrollingCaptureSession;

// What the coordinator reaches outside itself for: the objects that live for one use, and the
// feedback its workflows end in. `standard()` fills every field with the application's own; an
// embedder (a test, a benchmark) may replace any of them.
struct CaptureServices : FeedbackServices {
    std::function<std::unique_ptr<SelectionController>(SelectionPurpose, bool windowMode, OverlayOptions)> makeSelection;
    // `shown`: the pictures of the screens that the selection before it showed, if any.
    std::function<std::unique_ptr<ScrollingCaptureSession>(Rect area, std::vector<Backdrop> shown)> makeScrollingSession;
    std::function<std::shared_ptr<RecordingSession>(Rect area, bool gif, std::optional<AppMetadata> source,
                                                    RecordingHost host)>
        makeRecordingSession;
    // Begins the sound capture of a recording that is about to start (ArmedSound).
    std::function<std::unique_ptr<ArmedSound>(const SoundSettings&)> armSound;

    static CaptureServices standard();
};

} // namespace pelmot
