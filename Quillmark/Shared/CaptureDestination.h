#pragma once

#include "CaptureKit/CaptureError.h"

#include <QString>

#include <expected>
#include <optional>

namespace pelmot {

class SettingsStore;
struct CaptureSettings;

// Where a new capture file goes and the name it starts from, shared by screenshots and
// recordings.
namespace CaptureDestination {

// The save folder (created with its parents, its permissions left alone) when the capture is
// saved, else the private media folder. The alert text when the folder cannot be used.
std::expected<QString, CaptureError> folder(const CaptureSettings& settings, bool save);

// The file-name template rendered for `type` ("Screenshot", "Recording"). When the template used
// its counter, the counter is advanced in the store at once, before any prompt or file.
QString renderName(SettingsStore& settings, const std::optional<QString>& app, const QString& type);
// What renderName would give now, leaving the counter where it is.
QString previewName(const CaptureSettings& settings, const std::optional<QString>& app, const QString& type);

} // namespace CaptureDestination

} // namespace pelmot
