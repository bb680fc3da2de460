#pragma once

#include "CaptureKit/CaptureSettings.h"

#include <QDateTime>
#include <QDialog>

#include <functional>

namespace pelmot {

class SettingsStore;

// The sheet in which the user writes the template that names saved captures, with a live preview.
// Every edit is stored at once; there is nothing to cancel.
class FileNameEditor : public QDialog {
public:
    using Clock = std::function<QDateTime()>;

    explicit FileNameEditor(SettingsStore& store, QWidget* parent = nullptr, Clock now = &QDateTime::currentDateTime);

    // The name a capture taken at `now` would get, with the settings' suffix and extension.
    static QString preview(const CaptureSettings& settings, const QDateTime& now);
};

} // namespace pelmot
