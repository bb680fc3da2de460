#pragma once

#include "CaptureHistory/CaptureMedia.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>

namespace pelmot {

class CaptureHistoryStore;

// The recent-captures strip over the history.
//
// Stand-in until the strip is built: it keeps its open state and callbacks and draws nothing.
class HistoryOverlayController : public QObject {
    Q_OBJECT
public:
    explicit HistoryOverlayController(CaptureHistoryStore& store, QObject* parent = nullptr);

    std::function<void(const CaptureMedia&)> restore = [](const CaptureMedia&) {};
    std::function<void()> clear = [] {};
    std::function<QCoro::Task<bool>(CaptureMedia, std::function<void(double)>)> copyLink;

    bool isOpen() const { return m_open; }
    void open() { m_open = true; }
    void close() { m_open = false; }
    CaptureHistoryStore& store() const { return m_store; }

private:
    CaptureHistoryStore& m_store;
    bool m_open = false;
};

} // namespace pelmot
