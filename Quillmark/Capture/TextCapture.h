#pragma once

#include "Platform/Geometry.h"
#include "Quillmark/Selection/Backdrop.h"

#include <QCoroTask>

#include <optional>
#include <vector>

namespace pelmot {

class SettingsStore;
struct CaptureServices;

// Reads the text in a screen rectangle and puts it on the clipboard as plain text. No file, no
// history item, no shutter.
namespace TextCapture {

// Readies the recogniser for the languages the settings choose while the user selects.
void prepare(const SettingsStore& settings);

// `frozen`: the pictures taken before the overlay opened, cut instead of a live capture.
// `keepLineBreaks`: nothing lets the settings decide. Failures are shown, never returned.
QCoro::Task<> recognize(Rect area, std::optional<std::vector<Backdrop>> frozen, std::optional<bool> keepLineBreaks,
                        SettingsStore& settings, const CaptureServices& services);

} // namespace TextCapture

} // namespace pelmot
