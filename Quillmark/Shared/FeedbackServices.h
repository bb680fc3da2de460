#pragma once

#include "CaptureKit/CaptureError.h"
#include "CaptureKit/Sounds.h"
#include "Platform/Geometry.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace pelmot {

// The countdown, sounds, dialogs and messages a workflow of any subsystem ends in. The capture
// coordinator fills them with the application's own and hands them down; an embedder (a test, a
// benchmark) may replace any of them.
struct FeedbackServices {
    std::function<QCoro::Task<bool>(int seconds, Rect on, std::function<void()> tick, std::function<bool()> abandoned)>
        countdown;
    std::function<void(Sounds::Event)> playSound;
    std::function<void()> beep;
    std::function<void(const QString& message, const QString& symbol)> toast;
    std::function<std::optional<QString>(const QString& defaultName)> askName;
    std::function<void(const CaptureError&)> present;
    // The image file the user picks in an open dialog, or nothing when cancelled.
    std::function<std::optional<QString>()> chooseImageFile;
};

} // namespace pelmot
