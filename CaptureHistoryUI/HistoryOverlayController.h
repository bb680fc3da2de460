#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "CaptureHistoryUI/HistoryStripServices.h"
#include "Platform/Geometry.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace pelmot {

class CaptureHistoryStore;
class HistoryPanel;
class HistoryStripModel;

namespace platform {
struct Screen;
}

// The recent-captures strip: a band across the top of the screen under the pointer, built anew at
// every opening and let go of as soon as it starts to leave. Main thread only.
class HistoryOverlayController : public QObject {
    Q_OBJECT
public:
    static constexpr double bandHeight = 250;

    explicit HistoryOverlayController(CaptureHistoryStore& store, QObject* parent = nullptr);
    ~HistoryOverlayController() override;

    std::function<void(const CaptureMedia&)> restore = [](const CaptureMedia&) {};
    std::function<void()> clear = [] {};
    // Puts the item's link on the clipboard, uploading first when it has none; true when copied.
    std::function<QCoro::Task<bool>(CaptureMedia, std::function<void(double)>)> copyLink =
        [](CaptureMedia, std::function<void(double)>) -> QCoro::Task<bool> { co_return false; };
    HistoryStripServices services;

    // Empty while hidden and while a closed panel is still fading out.
    HistoryPanel* panel() const;
    bool isOpen() const { return panel() != nullptr; }
    HistoryStripModel& model() const { return *m_model; }
    CaptureHistoryStore& store() const { return m_store; }

    void open();
    void close();

    // The band for the screen holding `pointer` (y-up global points), or the first screen when
    // none does; nothing without screens.
    static std::optional<Rect> bandFrame(const std::vector<platform::Screen>& screens, Point pointer);

private:
    void requestLink(const CaptureMedia& media);
    QCoro::Task<> runLink(CaptureMedia media);

    CaptureHistoryStore& m_store;
    HistoryStripModel* m_model;
    QPointer<HistoryPanel> m_panel;
};

} // namespace pelmot
