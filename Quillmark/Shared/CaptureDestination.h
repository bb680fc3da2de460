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
// saved, else the private media folder. The alert text, naming the folder in the interface
// language, when the folder cannot be used.
std::expected<QString, CaptureError> folder(const CaptureSettings& settings, bool save);

// The folder a new capture is written into.
struct Place {
    QString folder;
    // The user's save folder, whose files follow the user's umask; else the private media folder.
    bool isSaveFolder = false;
    // Why the save folder the capture was meant for cannot be used. The capture then goes to the
    // private media folder, where the history keeps it, and the user is told this.
    std::optional<CaptureError> refused;
};
// The folder of `folder(settings, save)`, or the private media folder when the save folder cannot
// be used: a capture is never lost to a save folder that a setting or a disk made unusable. An
// error only when the private media folder cannot be used either.
std::expected<Place, CaptureError> place(const CaptureSettings& settings, bool save);

// Why no file could be made in the save folder `folder`, from the system's error number `code`, in
// the interface language: the system's own text may be in another.
CaptureError unusableFolder(const QString& folder, int code);

// The alert telling that a capture meant for the save folder went to the history because of
// `refused`; `kept` says which capture, as a sentence.
CaptureError keptInHistory(const CaptureError& refused, const QString& kept);

// The file-name template rendered for `type` ("Screenshot", "Recording"). When the template used
// its counter, the counter is advanced in the store at once, before any prompt or file.
QString renderName(SettingsStore& settings, const std::optional<QString>& app, const QString& type);
// What renderName would give now, leaving the counter where it is.
QString previewName(const CaptureSettings& settings, const std::optional<QString>& app, const QString& type);

} // namespace CaptureDestination

} // namespace pelmot
