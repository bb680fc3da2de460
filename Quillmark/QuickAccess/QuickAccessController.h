#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "CaptureKit/CaptureSettings.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

class QMenu;

namespace pelmot {

// The floating preview cards shown after a capture.
//
// Stand-in until the cards are built: it keeps the list of media it was asked to show and the
// callbacks the coordinator installs, and shows nothing on screen.
class QuickAccessController : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const CaptureMedia&)> annotate = [](const CaptureMedia&) {};
        std::function<void(const CaptureMedia&)> editVideo = [](const CaptureMedia&) {};
        std::function<void(const CaptureMedia&)> pin = [](const CaptureMedia&) {};
        std::function<std::optional<CaptureMedia>(const CaptureMedia&)> save = [](const CaptureMedia&) {
            return std::optional<CaptureMedia>();
        };
        std::function<bool(const CaptureMedia&)> isSaved = [](const CaptureMedia&) { return true; };
        std::function<QCoro::Task<bool>(CaptureMedia, std::function<void(double)>)> upload;
        std::function<bool()> canUpload = [] { return false; };
        std::function<void()> signIn = [] {};
        std::function<QMenu*(const CaptureMedia&)> contextMenu = [](const CaptureMedia&) -> QMenu* { return nullptr; };
    };

    static constexpr int recentlyClosedLimit = 20;

    explicit QuickAccessController(QObject* parent = nullptr);

    Actions actions;
    std::function<CaptureSettings()> settings;

    void show(const CaptureMedia& media);
    void replace(const CaptureMedia& old, const CaptureMedia& replacement);
    // The media of the last closed cards, oldest first.
    QList<CaptureMedia>& recentlyClosed() { return m_recentlyClosed; }
    // What the stand-in was asked to show, newest last.
    const QList<CaptureMedia>& shownMedia() const { return m_shown; }

signals:
    void mediaShown(const CaptureMedia& media);

private:
    QList<CaptureMedia> m_shown;
    QList<CaptureMedia> m_recentlyClosed;
};

} // namespace pelmot
