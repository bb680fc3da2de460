#pragma once

#include "CaptureKit/CaptureSettings.h"
#include "Quillmark/Settings/PrefLayout.h"
#include "Quillmark/Settings/RecordingDevices.h"
#include "RecordingKit/Transcriber.h"

#include <vector>

namespace pelmot::platform {
class Defaults;
}

namespace pelmot {

class DeviceMenu;
class SegmentBar;
class SettingsStore;
class TranscriptionPermissionRow;

// Recording options in four sub-tabs: general, video, audio and camera, GIF.
class RecordingPane : public Pane {
public:
    // The first sub-tab shown is the one stored under "debugRecordingTab" (0 when absent);
    // a number outside them shows the last one with no segment marked. `speechModels` says which
    // languages speech can be recognised in.
    RecordingPane(SettingsStore& store, platform::Defaults& defaults, RecordingDevices devices,
                  Transcriber::ModelCheck speechModels = Transcriber::defaultModelCheck(), QWidget* parent = nullptr);

    static constexpr auto tabKey = "debugRecordingTab";

private:
    QWidget* general();
    QWidget* video();
    QWidget* audioAndCamera();
    QWidget* gif();
    void showPage(int index);
    // Reads both device lists on a worker thread and fills their menus when the answer comes.
    void listDevices();

    SettingsStore& m_store;
    RecordingDevices m_devices;
    DeviceMenu* m_microphones = nullptr;
    DeviceMenu* m_cameras = nullptr;
    Transcriber::ModelCheck m_speechModels;
    TranscriptionPermissionRow* m_transcriptionPermission = nullptr;
    bool m_listing = false;
    SegmentBar* m_tabs;
    // The sub-tabs' pages, of which only the shown one is visible: hidden pages take no room, so
    // the box is as tall as the shown page alone.
    std::vector<QWidget*> m_pages;
    int m_shown = -1;
};

} // namespace pelmot
