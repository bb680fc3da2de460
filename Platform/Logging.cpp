/*
 * Defines the logging categories, one definition for each declaration in the header; `lcTiming`
 * starts at the info level, which leaves its debug messages disabled by default.
 */
#include "Platform/Logging.h"

namespace pelmot {
Q_LOGGING_CATEGORY(lcPlatform, "ua.pelmot.app.platform")
Q_LOGGING_CATEGORY(lcCapture, "ua.pelmot.app.capture")
Q_LOGGING_CATEGORY(lcShell, "ua.pelmot.app.shell")
Q_LOGGING_CATEGORY(lcWindows, "ua.pelmot.app.windows")
Q_LOGGING_CATEGORY(lcHistory, "ua.pelmot.app.history")
Q_LOGGING_CATEGORY(lcRecording, "ua.pelmot.app.recording")
Q_LOGGING_CATEGORY(lcCloud, "ua.pelmot.app.cloud")
Q_LOGGING_CATEGORY(lcTiming, "ua.pelmot.app.timing", QtInfoMsg)
} // namespace pelmot
