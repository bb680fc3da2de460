#pragma once

#include "CaptureKit/CaptureSettings.h"
#include "Quillmark/Settings/PrefLayout.h"
#include "Quillmark/Settings/RecordingDevices.h"

class QStackedWidget;
class QTabBar;

namespace pelmot::platform {
class Defaults;
}

namespace pelmot {

class SettingsStore;

// Recording options in four sub-tabs: general, video, audio and camera, GIF.
class RecordingPane : public Pane {
public:
    // The first sub-tab shown is the one stored under "debugRecordingTab" (0 when absent);
    // a number past the last sub-tab shows the last one with no segment selected.
    RecordingPane(SettingsStore& store, platform::Defaults& defaults, RecordingDevices devices, QWidget* parent = nullptr);

    static constexpr auto tabKey = "debugRecordingTab";

private:
    QWidget* general();
    QWidget* video();
    QWidget* audioAndCamera();
    QWidget* gif();
    QWidget* deviceMenu(const char* name, const RecordingDevices::List& list, std::optional<QString> CaptureSettings::*field);

    SettingsStore& m_store;
    RecordingDevices m_devices;
    QTabBar* m_tabs;
    QStackedWidget* m_box;
};

} // namespace pelmot
