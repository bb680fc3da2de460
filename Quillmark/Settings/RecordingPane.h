#pragma once

#include "CaptureKit/CaptureSettings.h"
#include "Quillmark/Settings/PrefLayout.h"
#include "Quillmark/Settings/RecordingDevices.h"

#include <vector>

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
    // a number outside them shows the last one.
    RecordingPane(SettingsStore& store, platform::Defaults& defaults, RecordingDevices devices, QWidget* parent = nullptr);

    static constexpr auto tabKey = "debugRecordingTab";

private:
    QWidget* general();
    QWidget* video();
    QWidget* audioAndCamera();
    QWidget* gif();
    QWidget* deviceMenu(const char* name, const RecordingDevices::List& list, std::optional<QString> CaptureSettings::*field);
    void showPage(int index);

    SettingsStore& m_store;
    RecordingDevices m_devices;
    QTabBar* m_tabs;
    // The sub-tabs' pages, of which only the shown one is visible: hidden pages take no room, so
    // the box is as tall as the shown page alone.
    std::vector<QWidget*> m_pages;
    int m_shown = -1;
};

} // namespace pelmot
