#pragma once

#include <QLoggingCategory>

// One category per area, all under the application's identifier. Nothing secret, no token and no
// recognised text is ever logged.
namespace pelmot {
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcCapture)
Q_DECLARE_LOGGING_CATEGORY(lcShell)
Q_DECLARE_LOGGING_CATEGORY(lcWindows)
Q_DECLARE_LOGGING_CATEGORY(lcHistory)
Q_DECLARE_LOGGING_CATEGORY(lcRecording)
Q_DECLARE_LOGGING_CATEGORY(lcCloud)
// Step times of the capture road; debug messages only, off unless asked for.
Q_DECLARE_LOGGING_CATEGORY(lcTiming)
} // namespace pelmot

namespace pelmot::platform {
using pelmot::lcPlatform;
}
