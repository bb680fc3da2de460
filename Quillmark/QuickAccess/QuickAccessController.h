#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "CaptureKit/CaptureError.h"
#include "CaptureKit/CaptureSettings.h"
#include "Quillmark/QuickAccess/PanelEnvironment.h"
#include "Quillmark/QuickAccess/QuickAccessCardModel.h"
#include "Quillmark/Shared/ClearedAreas.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractAnimation;
class QMenu;

namespace pelmot {

class HoverTrackingView;

// The floating preview cards shown after a capture: at most six at one screen edge, the newest at
// the bottom, each closing itself after the set time; the last twenty closed can come back.
class QuickAccessController : public QObject {
    Q_OBJECT
public:
    // The nine ways out of a card into the rest of the application; the owner installs them.
    struct Actions {
        std::function<void(const CaptureMedia&)> annotate = [](const CaptureMedia&) {};
        std::function<void(const CaptureMedia&)> editVideo = [](const CaptureMedia&) {};
        std::function<void(const CaptureMedia&)> pin = [](const CaptureMedia&) {};
        // The media at its new place, or nothing when saving failed and the error was shown.
        std::function<std::optional<CaptureMedia>(const CaptureMedia&)> save = [](const CaptureMedia& media) {
            return std::optional<CaptureMedia>(media);
        };
        std::function<bool(const CaptureMedia&)> isSaved = [](const CaptureMedia&) { return true; };
        std::function<QCoro::Task<bool>(CaptureMedia, std::function<void(double)>)> upload = &failedUpload;
        std::function<bool()> canUpload = [] { return false; };
        std::function<void()> signIn = [] {};
        std::function<QMenu*(const CaptureMedia&)> contextMenu = [](const CaptureMedia&) -> QMenu* { return nullptr; };
    };

    // What the controller reaches outside the application's own objects: the desktop it places
    // cards on and the services its card actions end in. Tests replace any of them.
    struct Environment {
        PanelEnvironment desktop;
        // The room a panel that hides itself at the bottom of the screen needs when it slides in.
        // Left empty on this desktop: such panels reserve no strut and leave no setting to read,
        // and the visible frame already leaves out the panels that stay.
        std::function<std::optional<double>()> dockAllowance;
        std::function<void()> playCopySound;
        std::function<void(const QUrl&)> openFile;
        std::function<void(const QUrl&)> revealFile;

        static Environment standard();
    };

    static constexpr int maximumCards = 6;
    static constexpr int recentlyClosedLimit = 20;
    static constexpr double edgeMargin = 40;
    static constexpr double bottomMargin = 20;
    static constexpr double cardSpacing = 12;
    static constexpr double slideDistance = 90;
    static constexpr int followIntervalMs = 250;
    static constexpr int confirmationMs = 2000;

    explicit QuickAccessController(QObject* parent = nullptr);
    ~QuickAccessController() override;

    Actions actions;
    std::function<CaptureSettings()> settings;
    Environment environment = Environment::standard();

    void show(const CaptureMedia& media);
    // Points every card of `old`'s file at `replacement` and reloads its preview.
    void replace(const CaptureMedia& old, const CaptureMedia& replacement);
    // The media of the last closed cards, oldest first.
    QList<CaptureMedia>& recentlyClosed() { return m_recentlyClosed; }

    // The cards on screen, newest first.
    QList<HoverTrackingView*> panels() const;
    QList<CaptureMedia> cardMedia() const;
    bool isFollowingPointer() const { return m_followTimer.isActive(); }
    // The frame the layout gives the card at `index` (0 = newest) on `screen`, in global points.
    Rect slot(const platform::Screen& screen, int index) const;
    // Hides the cards that stand over `area` (global points) or come there, leaving ones
    // included, until the returned hold goes; the cards still open then show again.
    [[nodiscard]] ClearedAreas::Hold keepOutOf(const Rect& area) { return m_clearedAreas.hold(area); }

    static QCoro::Task<bool> failedUpload(CaptureMedia, std::function<void(double)>);

signals:
    void mediaShown(const CaptureMedia& media);

private:
    struct Card;
    class DialogOpen;

    void perform(QuickAccessCardModel::Action action, const std::shared_ptr<Card>& card);
    void save(const std::shared_ptr<Card>& card);
    void saveAs(const std::shared_ptr<Card>& card);
    QCoro::Task<> upload(std::shared_ptr<Card> card);
    void close(std::shared_ptr<Card> card, bool remember);
    void scheduleAutoClose(const std::shared_ptr<Card>& card);
    void autoClose(const std::shared_ptr<Card>& card);
    void layout(const Card* newest, bool enteringAll);
    std::optional<platform::Screen> targetScreen() const;
    void followCursor();
    // The cards' places come from their screen, which a monitor change may have moved, shrunk or
    // taken away.
    void screensChanged();
    void cardsChanged();
    // Whether it hid a card that showed.
    bool keepOutOfClearedAreas();

    std::vector<std::shared_ptr<Card>> m_cards;
    QList<CaptureMedia> m_recentlyClosed;
    std::optional<platform::Screen> m_currentScreen;
    QTimer m_followTimer;
    bool m_isSwitchingScreen = false;
    // The cards' way out to another screen while it runs.
    QPointer<QAbstractAnimation> m_switchingScreen;
    // Closed cards on their way out.
    QList<QPointer<HoverTrackingView>> m_leaving;
    ClearedAreas m_clearedAreas{[this] { return keepOutOfClearedAreas(); }};
};

} // namespace pelmot
