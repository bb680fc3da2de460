#pragma once

#include "RecordingKit/Transcriber.h"

#include <QWidget>

#include <functional>

namespace pelmot {

// The end of the recording settings' "Transcription" row: nothing while speech can be recognised,
// a warning that it is not installed otherwise. This desktop asks nobody for speech recognition
// and has no settings page for it, so there is no button to grant it: a model is installed or not.
class TranscriptionPermissionRow final : public QWidget {
public:
    explicit TranscriptionPermissionRow(std::function<Transcriber::Permission()> permission, QWidget* parent = nullptr);

    // Reads the permission again; the row is read only when its page is shown, not watched.
    void refresh();

private:
    std::function<Transcriber::Permission()> m_permission;
};

} // namespace pelmot
