#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "Platform/DesktopInfo.h"
#include "Quillmark/Selection/WindowInfo.h"

#include <optional>
#include <vector>

// Which application and window a capture came from, for its history item.
namespace pelmot::CaptureSource {

// The application the user works in and the title of its frontmost window; nothing when no
// application is in front or when it is this one. Main thread.
std::optional<AppMetadata> frontmost();
// The same rule on given values: `windows` front to back, `ownPID` this process.
std::optional<AppMetadata> frontmost(const std::optional<platform::RunningApplication>& application,
                                     const std::vector<WindowInfo>& windows, int32_t ownPID);
// The owner of a picked window, with its desktop entry and location while its process still runs.
AppMetadata metadata(const WindowInfo& window);

} // namespace pelmot::CaptureSource
