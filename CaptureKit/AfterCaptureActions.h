#pragma once

namespace pelmot {

// Which follow-up steps run once a capture has been written. The flags are independent; all off
// still writes the file and records it in the history.
struct AfterCaptureActions {
    bool showQuickAccess = false;
    bool copyToClipboard = false;
    // On: the file goes into the user's save folder; off: into the private media folder.
    bool save = false;
    bool openEditor = false;
    bool pin = false;
    bool upload = false;

    bool operator==(const AfterCaptureActions&) const = default;
};

} // namespace pelmot
