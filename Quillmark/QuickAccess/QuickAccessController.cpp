/*
 * Keeps a stack of floating cards at one edge of a screen, the newest in the lowest slot. `show`
 * builds a card and wires its model's callbacks back here; gestures then arrive in `perform`, and
 * most of them end in `close`. The order of `m_cards` is the order of the slots, so `show` and
 * `close` change the list first and then call `layout`, which moves the panels to where they now
 * belong. A timer per card closes it after a while, and one shared timer moves the stack to the
 * pointer's screen. Callbacks, dialogs and uploads can finish after a card or the controller is
 * gone, so they hold weak pointers or check again before acting.
 */
#include "Quillmark/QuickAccess/QuickAccessController.h"

#include "CaptureHistoryUI/ShowInFolder.h"
#include "CaptureKit/Sounds.h"
#include "Platform/FloatingWindows.h"
#include "Platform/Screens.h"
#include "Quillmark/QuickAccess/Clipboard.h"
#include "Quillmark/QuickAccess/HoverTrackingView.h"
#include "Quillmark/QuickAccess/SaveCopy.h"

#include <QCoro/QCoroTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>

#include <algorithm>

namespace pelmot {

// Shared because a running upload or an open dialog can hold a card after it has left `m_cards`.
// `close` releases `panel`, so it is null in a card that is still held after that.
struct QuickAccessController::Card {
    std::unique_ptr<HoverTrackingView> panel;
    std::shared_ptr<QuickAccessCardModel> model;
    QTimer timer;
    // The panel's move to its slot, from the moment it is planned: its start may still be to come.
    QPointer<QAbstractAnimation> motion;
    // Dialogs and alerts of the card's own that are open: the card answers for them, so it stays.
    int openDialogs = 0;
    // Hidden from an area that is being captured or recorded.
    bool keptOut = false;
};

// Held while a dialog or alert asked from the card is open. The card's time stops meanwhile and
// starts afresh once the dialog is answered, unless the pointer is on the card by then.
class QuickAccessController::DialogOpen {
public:
    // Stopping the timer covers the time already running; the count makes `scheduleAutoClose`
    // refuse to start a new one when the pointer leaves the card during the dialog.
    DialogOpen(QuickAccessController& controller, std::shared_ptr<Card> card)
        : m_controller(&controller), m_card(std::move(card))
    {
        ++m_card->openDialogs;
        m_card->timer.stop();
    }
    // The count goes down before the timer is asked for, since `scheduleAutoClose` refuses while
    // it is above zero. With two dialogs open, the first to end leaves 1 and starts nothing; the
    // second leaves 0 and starts the time. For a card closed in the meantime the call does
    // nothing, as the card is no longer in `m_cards`.
    ~DialogOpen()
    {
        --m_card->openDialogs;
        if (m_controller && !m_card->model->hovering())
            m_controller->scheduleAutoClose(m_card);
    }
    DialogOpen(const DialogOpen&) = delete;
    DialogOpen& operator=(const DialogOpen&) = delete;

private:
    // Weak, because a dialog can still be open when the controller is destroyed.
    QPointer<QuickAccessController> m_controller;
    std::shared_ptr<Card> m_card;
};

namespace {

constexpr int enterMs = 320;
constexpr int moveMs = 250;
constexpr int exitMs = 320;
constexpr int switchScreenMs = 220;
constexpr int enterStaggerMs = 40;

// Fast at first, then a long settling: halfway along the curve's parameter, about 31% of the time
// has passed (0.3125) and about 84% of the way is done (0.8375). The last point must be (1, 1) for
// the curve to end on the target.
QEasingCurve settleCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.9), QPointF(0.3, 1.0), QPointF(1, 1));
    return curve;
}

// Builds the move of a panel to `frame`, with a fade when `opacity` is given, and leaves starting
// it to the caller. No start value is set, so each property sets out from what it is when the
// animation starts; that lets a move take over smoothly from one that was cut short. The panel
// owns the group, so the animation cannot outlive it.
QAbstractAnimation* animation(QWidget* panel, const QRectF& frame, std::optional<double> opacity, int ms,
                              const QEasingCurve& curve)
{
    auto* group = new QParallelAnimationGroup(panel);
    auto* geometry = new QPropertyAnimation(panel, "geometry", group);
    geometry->setDuration(ms);
    geometry->setEasingCurve(curve);
    geometry->setEndValue(frame.toRect());
    group->addAnimation(geometry);
    if (opacity) {
        auto* fade = new QPropertyAnimation(panel, "windowOpacity", group);
        fade->setDuration(ms);
        fade->setEasingCurve(curve);
        fade->setEndValue(*opacity);
        group->addAnimation(fade);
    }
    return group;
}

// Turns a distance into a signed horizontal offset off the screen: 40 gives 40 at the right edge
// and -40 at the left.
double towardEdge(ScreenEdge edge, double distance) { return edge == ScreenEdge::right ? distance : -distance; }

// An animation of a panel's frame that starts stops the one running on it, and one stopped before
// its end never finishes. A motion replaced or cut short therefore goes at once, also while its
// start is still to come: started later, it would stop whatever moves the panel by then, a card's
// exit included, and leave the card on the screen for good.
void drop(QPointer<QAbstractAnimation>& motion) { delete motion.data(); }

// Where a panel may stand until it is placed again: anywhere between its frame now and `to`, and
// as far toward its edge as it slides when it leaves.
QRectF reach(const QRectF& now, const QRectF& to, ScreenEdge edge)
{
    const QRectF span = now.united(to);
    return edge == ScreenEdge::right ? span.adjusted(0, 0, span.width(), 0) : span.adjusted(-span.width(), 0, 0, 0);
}

} // namespace

// `dockAllowance` stays empty here, which `slot` checks for before it calls it.
QuickAccessController::Environment QuickAccessController::Environment::standard()
{
    return Environment{
        .desktop = {},
        .dockAllowance = {},
        .playCopySound = [] { Sounds::play(Sounds::Event::copy); },
        .openFile = [](const QUrl& url) { QDesktopServices::openUrl(url); },
        .revealFile = &ShowInFolder::reveal,
    };
}

// Ends at once with false and reports no progress, which `upload` treats like any other upload
// that failed.
QCoro::Task<bool> QuickAccessController::failedUpload(CaptureMedia, std::function<void(double)>) { co_return false; }

// `settings` is a function that is called at each use, so a changed setting counts from the next
// reading on. The follow timer gets its interval here but is started by `cardsChanged` once there
// is a card.
QuickAccessController::QuickAccessController(QObject* parent)
    : QObject(parent)
    , settings([] { return CaptureSettings(QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Desktop"))); })
{
    m_followTimer.setInterval(followIntervalMs);
    connect(&m_followTimer, &QTimer::timeout, this, &QuickAccessController::followCursor);
    connect(&platform::Screens::instance(), &platform::Screens::changed, this, &QuickAccessController::screensChanged);
}

QuickAccessController::~QuickAccessController() = default;

QList<HoverTrackingView*> QuickAccessController::panels() const
{
    QList<HoverTrackingView*> result;
    for (const auto& card : m_cards)
        result.append(card->panel.get());
    return result;
}

QList<CaptureMedia> QuickAccessController::cardMedia() const
{
    QList<CaptureMedia> result;
    for (const auto& card : m_cards)
        result.append(card->model->media());
    return result;
}

// Puts a new card in front of the others. The card is in the list before `layout` runs, so it gets
// slot 0 and the older ones move up by one.
void QuickAccessController::show(const CaptureMedia& media)
{
    const Size size = cardSize(settings().quickAccessSize);
    auto card = std::make_shared<Card>();
    card->model = std::make_shared<QuickAccessCardModel>(media, actions.isSaved(media));
    card->model->setCanUpload(actions.canUpload());

    // The model outlives its card (a drag may still report to it), so it reaches back weakly.
    QPointer<QuickAccessController> self(this);
    // The model stores these callbacks and the card owns the model, so a strong reference to
    // either in them would form a cycle that is never freed.
    std::weak_ptr<Card> weakCard = card;
    std::weak_ptr<QuickAccessCardModel> weakModel = card->model;
    card->model->contextMenu = [self, weakModel]() -> QMenu* {
        const auto model = weakModel.lock();
        return self && model ? self->actions.contextMenu(model->media()) : nullptr;
    };
    card->model->perform = [self, weakCard](QuickAccessCardModel::Action action) {
        if (const auto card = weakCard.lock(); self && card)
            self->perform(action, card);
    };
    // Leaving the card starts the full time again; what was left when the pointer came is not
    // resumed.
    card->model->hoverChanged = [self, weakCard](bool hovering) {
        const auto card = weakCard.lock();
        if (!self || !card)
            return;
        if (hovering)
            card->timer.stop();
        else
            self->scheduleAutoClose(card);
    };
    card->timer.setSingleShot(true);
    connect(&card->timer, &QTimer::timeout, this, [self, weakCard] {
        if (const auto card = weakCard.lock(); self && card)
            self->autoClose(card);
    });

    card->panel = std::make_unique<HoverTrackingView>(card->model);
    platform::FloatingWindows::configure(*card->panel, false);
    card->panel->resize(QSizeF(size.width, size.height).toSize());

    m_cards.insert(m_cards.begin(), card);
    cardsChanged();
    // Closes from the back, the oldest first. Each `close` lays out the remaining cards, the new
    // one included, and the `layout` below then replaces that move with the new card's entrance.
    while (m_cards.size() > maximumCards)
        close(m_cards.back(), true);
    // Comes before the panel is shown: it places the panel off its slot and fully transparent, so
    // the card doesn't flash up elsewhere first. It also settles `keptOut`, which decides whether
    // the panel may be shown at all.
    layout(card.get(), false);
    if (!card->keptOut)
        card->panel->show();
    scheduleAutoClose(card);
    emit mediaShown(media);
}

// Finds cards by the URL of their capture and swaps the content in place, so a card keeps its slot
// and its running time. Does nothing when no card shows `old`.
void QuickAccessController::replace(const CaptureMedia& old, const CaptureMedia& replacement)
{
    for (const auto& card : m_cards) {
        if (card->model->media().url != old.url)
            continue;
        card->model->setMedia(replacement);
        card->model->setSaved(actions.isSaved(replacement));
        card->model->reloadThumbnail();
    }
}

// By value: the list entry it removes may be the caller's only reference.
void QuickAccessController::close(std::shared_ptr<Card> card, bool remember)
{
    card->timer.stop();
    const auto it = std::find(m_cards.begin(), m_cards.end(), card);
    if (it == m_cards.end())
        return;
    m_cards.erase(it);
    cardsChanged();
    if (remember) {
        m_recentlyClosed.append(card->model->media());
        while (m_recentlyClosed.size() > recentlyClosedLimit)
            m_recentlyClosed.removeFirst();
    }

    // The panel leaves on its own: it lives until its exit animation ends.
    HoverTrackingView* panel = card->panel.release();
    // Must come before the exit starts, as a planned move whose start is still to come would
    // otherwise stop the exit later.
    drop(card->motion);
    const QRectF from = panel->geometry();
    const double dx = towardEdge(settings().quickAccessEdge, from.width());
    QAbstractAnimation* exit = animation(panel, from.translated(dx, 0), 0.0, exitMs, QEasingCurve::InCubic);
    connect(exit, &QAbstractAnimation::finished, panel, &HoverTrackingView::dismiss);
    exit->start(QAbstractAnimation::DeleteWhenStopped);
    // The panel is no longer reachable through `m_cards`, so this list is how
    // `keepOutOfClearedAreas` can still hide it on its way out.
    m_leaving.append(panel);
    layout(nullptr, false);
}

// Starts the card's time from the beginning. The timer is stopped first, so it also stays off when
// closing is turned off, a dialog is open or the card has already been closed.
void QuickAccessController::scheduleAutoClose(const std::shared_ptr<Card>& card)
{
    card->timer.stop();
    const CaptureSettings current = settings();
    if (!current.quickAccessAutoClose || card->openDialogs > 0
        || std::find(m_cards.begin(), m_cards.end(), card) == m_cards.end())
        return;
    // Keeps the time between one second and one day: 0 becomes 1, and the upper bound gives
    // 86,400,000 ms, which fits the timer's `int`.
    const std::int64_t seconds = std::max<std::int64_t>(current.quickAccessAutoCloseSeconds, 1);
    card->timer.start(int(std::min<std::int64_t>(seconds, 24 * 3600) * 1000));
}

void QuickAccessController::autoClose(const std::shared_ptr<Card>& card)
{
    QuickAccessCardModel& model = *card->model;
    if (settings().quickAccessAutoCloseAction == AutoCloseAction::saveAndClose && !model.saved()) {
        // Taking over the saved media before closing makes the recently closed entry refer to the
        // saved capture. If saving fails, the card still closes, with the media it had.
        if (const auto saved = actions.save(model.media()))
            model.setMedia(*saved);
    }
    close(card, true);
}

// The frame for position `index`, counted upward from the bottom of the visible area. With cards
// 100 high and a spacing of 10, the indexes 0, 1 and 2 stand 0, 110 and 220 above the lowest slot.
// These are the desktop's coordinates; callers convert them with `toQt` before placing a panel.
Rect QuickAccessController::slot(const platform::Screen& screen, int index) const
{
    const CaptureSettings current = settings();
    const Size size = cardSize(current.quickAccessSize);
    const Rect& visible = screen.visibleFrame;
    double y = visible.minY() + bottomMargin;
    // The allowance counts only where the visible area reaches the screen's lower edge. Where
    // something already takes space there, `visibleFrame` starts higher and adding the allowance
    // would lift the cards twice.
    if (visible.minY() == screen.frame.minY() && environment.dockAllowance)
        y += environment.dockAllowance().value_or(0);
    const double x = current.quickAccessEdge == ScreenEdge::right ? visible.maxX() - size.width - edgeMargin
                                                                  : visible.minX() + edgeMargin;
    return Rect(x, y + index * (size.height + cardSpacing), size.width, size.height);
}

// Sends each card to its slot on the screen that is wanted now. `newest`, or every card with
// `enteringAll`, is first put beside its slot toward the edge and made transparent, and slides in
// from there; the others move from where they are. Without a screen it leaves the cards alone.
void QuickAccessController::layout(const Card* newest, bool enteringAll)
{
    const auto screen = targetScreen();
    if (!screen)
        return;
    m_currentScreen = screen;
    // Deleting the group keeps its `finished` handler from running, so the flag has to be cleared
    // here. Left set, it would make `followCursor` and `screensChanged` return early from then on.
    if (std::exchange(m_isSwitchingScreen, false)) {
        // A card shown or closed on the cards' way out stops it; they all enter here instead.
        delete m_switchingScreen.data();
        enteringAll = true;
    }
    const ScreenEdge edge = settings().quickAccessEdge;
    for (std::size_t i = 0; i < m_cards.size(); ++i) {
        Card& card = *m_cards[i];
        const QRectF target = environment.desktop.toQt(slot(*screen, int(i)));
        const bool entering = enteringAll || &card == newest;
        drop(card.motion);
        if (entering) {
            card.panel->setGeometry(target.translated(towardEdge(edge, slideDistance), 0).toRect());
            card.panel->setWindowOpacity(0);
        }
        // Every move also ends fully opaque: it may cut short an entrance that had not finished.
        QAbstractAnimation* motion = animation(card.panel.get(), target, 1.0, entering ? enterMs : moveMs, settleCurve());
        card.motion = motion;
        // When all enter, they follow one another by 40 ms: the third card, index 2, starts after
        // 80 ms.
        const int delay = enteringAll ? int(i) * enterStaggerMs : 0;
        // `motion` is also the context of the timer call, so a motion dropped before its start
        // takes the pending call with it and the raw pointer is never used after deletion.
        QTimer::singleShot(delay, motion, [motion] { motion->start(QAbstractAnimation::DeleteWhenStopped); });
    }
    keepOutOfClearedAreas();
}

// Returns nothing only when there are no screens. A pointer that is on none of them falls back to
// the first screen in the list.
std::optional<platform::Screen> QuickAccessController::targetScreen() const
{
    const std::vector<platform::Screen> screens = environment.desktop.screens();
    if (screens.empty())
        return std::nullopt;
    if (settings().quickAccessScreen == QuickAccessScreen::main)
        return screens.front();
    return environment.desktop.screenContaining(environment.desktop.pointer()).value_or(screens.front());
}

// Called at each tick of the follow timer. When the pointer is on another screen, the cards slide
// out together, and the end of that brings them in on the new screen. `layout` asks for the target
// again at that point, so a pointer that has moved on meanwhile, or gone back, still decides where
// they enter.
void QuickAccessController::followCursor()
{
    if (m_isSwitchingScreen || settings().quickAccessScreen != QuickAccessScreen::active)
        return;
    const auto under = environment.desktop.screenContaining(environment.desktop.pointer());
    if (!under)
        return;
    if (!m_currentScreen) {
        layout(nullptr, false);
        return;
    }
    if (*under == *m_currentScreen)
        return;
    m_isSwitchingScreen = true;
    const ScreenEdge edge = settings().quickAccessEdge;
    auto* group = new QParallelAnimationGroup(this);
    m_switchingScreen = group;
    for (const auto& card : m_cards) {
        drop(card->motion);
        const QRectF from = card->panel->geometry();
        QAbstractAnimation* leave = animation(card->panel.get(), from.translated(towardEdge(edge, slideDistance), 0), 0.0,
                                              switchScreenMs, QEasingCurve::InCubic);
        // Moves ownership from the panel to the group, so that deleting the group in `layout` ends
        // all these animations at once.
        leave->setParent(group);
        group->addAnimation(leave);
    }
    QPointer<QuickAccessController> self(this);
    connect(group, &QAbstractAnimation::finished, this, [self] {
        if (!self)
            return;
        // Cleared before `layout`, which would otherwise delete this group while it is still
        // emitting its signal.
        self->m_isSwitchingScreen = false;
        self->layout(nullptr, true);
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void QuickAccessController::screensChanged()
{
    // A change of screen under way lays the cards out again when it ends.
    if (!m_isSwitchingScreen)
        layout(nullptr, false);
}

// Hides the cards whose reach meets a cleared area and shows them again once it no longer does.
// Testing the whole reach rather than the present frame means a card is hidden before it moves
// through the area. Returns true if a panel that was visible has been hidden.
bool QuickAccessController::keepOutOfClearedAreas()
{
    const ScreenEdge edge = settings().quickAccessEdge;
    const auto meetsClearedArea = [&](const QRectF& now, const QRectF& to) {
        return m_clearedAreas.meets(environment.desktop.fromQt(reach(now, to, edge)));
    };
    bool hid = false;
    for (std::size_t i = 0; i < m_cards.size(); ++i) {
        Card& card = *m_cards[i];
        const QRectF now = card.panel->geometry();
        // Without a screen there are no slots yet, so a card is judged by where it stands.
        const QRectF to = m_currentScreen ? environment.desktop.toQt(slot(*m_currentScreen, int(i))) : now;
        const bool out = meetsClearedArea(now, to);
        if (out == card.keptOut)
            continue;
        // Read before `setVisible`, after which the panel would no longer count as visible. A card
        // that has not been shown yet gets `keptOut` but does not count as hidden.
        hid |= out && card.panel->isVisible();
        card.keptOut = out;
        card.panel->setVisible(!out);
    }
    // One that leaves stays hidden: it would only come back to go.
    m_leaving.removeAll(nullptr);
    for (const QPointer<HoverTrackingView>& panel : std::as_const(m_leaving)) {
        if (panel->isVisible() && meetsClearedArea(panel->geometry(), panel->geometry())) {
            panel->hide();
            hid = true;
        }
    }
    return hid;
}

// Runs the follow timer just while there are cards. One already running is left alone, since a
// restart would begin its interval again.
void QuickAccessController::cardsChanged()
{
    if (m_cards.empty())
        m_followTimer.stop();
    else if (!m_followTimer.isActive())
        m_followTimer.start();
}


// Carries out a gesture on a card. Copy, pin, annotate and open close the card and remember it;
// save and upload decide that for themselves, and the end of a drag closes it if the settings say
// so.
void QuickAccessController::perform(QuickAccessCardModel::Action action, const std::shared_ptr<Card>& card)
{
    using Action = QuickAccessCardModel::Action;
    const CaptureMedia media = card->model->media();
    switch (action) {
    case Action::copy:
        Clipboard::copy(media);
        environment.playCopySound();
        close(card, true);
        return;
    case Action::save:
        save(card);
        return;
    case Action::close:
        close(card, true);
        return;
    case Action::pin:
        actions.pin(media);
        close(card, true);
        return;
    case Action::annotate:
        if (media.kind() == CaptureMedia::Kind::screenshot)
            actions.annotate(media);
        else
            actions.editVideo(media);
        close(card, true);
        return;
    case Action::upload:
        // Asked again here because the model got its value when the card was shown. The card stays
        // open while signing in, so the upload can be asked for again.
        if (!actions.canUpload()) {
            actions.signIn();
            return;
        }
        if (card->model->uploadProgress())
            return;
        card->timer.stop();
        // Set before the upload starts, as a progress that is present marks an upload as running
        // and makes the check above ignore a second request.
        card->model->setUploadProgress(0.0);
        upload(card);
        return;
    case Action::open:
        environment.openFile(media.url);
        close(card, true);
        return;
    case Action::dragEnded:
        if (settings().quickAccessCloseAfterDragging)
            close(card, true);
        return;
    }
}

// For a capture that is saved already, this shows the file in its folder and leaves the card open.
// A failed save leaves it open too, so the capture is not lost from view.
void QuickAccessController::save(const std::shared_ptr<Card>& card)
{
    QuickAccessCardModel& model = *card->model;
    if (model.saved()) {
        environment.revealFile(model.media().url);
        return;
    }
    if (settings().quickAccessAskForDestination) {
        saveAs(card);
        return;
    }
    const auto saved = actions.save(model.media());
    if (!saved)
        return;
    model.setMedia(*saved);
    model.setSaved(true);
    close(card, true);
}

void QuickAccessController::saveAs(const std::shared_ptr<Card>& card)
{
    const QString source = card->model->media().url.toLocalFile();
    const QString folder = settings().saveFolder.toLocalFile();
    // Lives to the end of the method, so it covers the error alert as well as the file dialog.
    // After a cancel or an error the card gets its full time again.
    const DialogOpen dialog(*this, card);
    const auto chosen =
        environment.desktop.chooseSaveLocation(card->panel.get(), QDir(folder).filePath(QFileInfo(source).fileName()));
    if (!chosen)
        return;
    if (const auto copied = saveCopy(source, *chosen); !copied) {
        environment.desktop.present(copied.error(), card->panel.get());
        return;
    }
    // The user has just chosen where the copy goes, so the capture is not added to the recently
    // closed ones.
    close(card, false);
}

// A coroutine: the card is taken by value so that it lives across the waits, while `self` is
// checked after each wait because the controller may be gone by then.
QCoro::Task<> QuickAccessController::upload(std::shared_ptr<Card> card)
{
    QPointer<QuickAccessController> self(this);
    const std::shared_ptr<QuickAccessCardModel> model = card->model;
    std::weak_ptr<QuickAccessCardModel> weakModel = model;
    // The upload copies the link or not by the settings as they are when it starts.
    const auto confirmation = settings().cloudCopyLink ? QuickAccessCardModel::Confirmation::linkCopied
                                                       : QuickAccessCardModel::Confirmation::uploaded;
    // Holds the model weakly, so progress reported after the model is gone is ignored.
    auto uploading = actions.upload(model->media(), [weakModel](double fraction) {
        if (const auto model = weakModel.lock())
            model->setUploadProgress(fraction);
    });
    const bool succeeded = co_await uploading;
    // The model is held by this coroutine, so its result can be set even when the controller no
    // longer exists. Clearing the progress also allows another upload after a failure.
    model->setUploadProgress(std::nullopt);
    model->setUploaded(succeeded);
    if (!self)
        co_return;
    if (!succeeded) {
        self->scheduleAutoClose(card);
        co_return;
    }
    model->setConfirmation(confirmation);
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(confirmationMs);
    co_await wait;
    if (!self)
        co_return;
    // With the pointer on the card, the confirmation goes and the card stays for further use.
    // Otherwise it closes; if it was closed during the wait, `close` finds nothing to do.
    if (model->hovering()) {
        model->setConfirmation(std::nullopt);
        self->scheduleAutoClose(card);
    } else {
        self->close(card, true);
    }
}

} // namespace pelmot
