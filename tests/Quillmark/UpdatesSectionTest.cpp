// ctest-labels: gui net
#include "Quillmark/Onboarding/UpdatesSection.h"

#include "Localization/L10n.h"
#include "Quillmark/Cloud/CloudStore.h"
#include "Quillmark/Settings/SettingsTabController.h"
#include "Quillmark/Settings/SettingsWindow.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "Quillmark/Shared/ShortcutStore.h"
#include "support/UpdateFixture.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

using namespace pelmot;

namespace {
// The settings window whose About pane shows the card of `updater`, with the stores it reads.
struct SettingsWithUpdates {
    // The updater is held by reference in the factory below, so it has to outlive this object. The
    // tests declare it first, which destroys it last.
    SettingsWithUpdates(platform::Defaults& defaults, Updater& updater)
        : settings(defaults)
        , shortcuts(defaults)
    {
        SettingsWindow::Services services;
        services.updatesSection = [&updater] { return new UpdatesSection(updater); };
        window.reset(SettingsWindow::make(settings, shortcuts, cloud, services));
    }
    // Whether the window has finished fading a pane in and taking its height.
    bool settled() const
    {
        // Reports the present moment only, so it can also be true just before an animation starts;
        // callers wait or poll around it.
        return test::animationsAtRest(*window);
    }
    // Members are destroyed in reverse order: the window, declared last, goes before the stores it
    // was given.
    SettingsStore settings;
    ShortcutStore shortcuts;
    CloudStore cloud;
    std::unique_ptr<SettingsTabController> window;
};

// Adds to the update fixture the lookups that read the card from outside, by the object names of
// its widgets.
class UpdatesSectionTest : public test::UpdateFixture {
protected:
    void SetUp() override
    {
        UpdateFixture::SetUp();
        // Titles, details and button texts are compared with English literals.
        L10n::setLanguage(AppLanguage::en);
    }
    void TearDown() override { L10n::setLanguage(AppLanguage::uk); }

    static QPushButton* action(UpdatesSection& section) { return section.findChild<QPushButton*>(QStringLiteral("action")); }
    // Gives the text of each label inside the notes frame, the heading first and then one line per
    // change. The frame must exist, hidden or not, as the result of the search is used unchecked.
    static QStringList noteLines(UpdatesSection& section)
    {
        QStringList lines;
        for (QLabel* label : section.findChild<QFrame*>(QStringLiteral("notes"))->findChildren<QLabel*>())
            lines.push_back(label->text());
        return lines;
    }
};
} // namespace

// A bar separates notes only with a space on both sides. The pieces are trimmed and empty ones
// dropped, and in English the Ukrainian notes stand in when there are no English ones.
TEST_F(UpdatesSectionTest, NotesSplitAtSpacedBarsInTheInterfaceLanguage)
{
    // In the first row the text parts into three pieces: the first two lose their spaces and line
    // break, and the last, after the closing bar, is empty and disappears. The bar in a|b has no
    // spaces, so that text stays whole.
    const struct {
        AppLanguage language;
        QString notes;
        std::optional<QString> notesEn;
        QStringList expected;
    } cases[] = {
        {AppLanguage::uk, QStringLiteral(" Швидше  | Менше\n | "), QStringLiteral("Faster"), {QStringLiteral("Швидше"), QStringLiteral("Менше")}},
        {AppLanguage::uk, QStringLiteral("  Одне ціле  "), {}, {QStringLiteral("Одне ціле")}},
        {AppLanguage::uk, QStringLiteral("a|b"), {}, {QStringLiteral("a|b")}},
        {AppLanguage::en, QStringLiteral("Швидше"), QStringLiteral(""), {}},
        {AppLanguage::en, QStringLiteral("Швидше"), {}, {QStringLiteral("Швидше")}},
        {AppLanguage::en, QStringLiteral("Швидше"), QStringLiteral("Faster | Smaller"), {QStringLiteral("Faster"), QStringLiteral("Smaller")}},
    };
    for (const auto& c : cases) {
        // The language is not passed to changes, which gets just the release, so it has to be set
        // before the call.
        L10n::setLanguage(c.language);
        UpdateRelease release;
        release.notes = c.notes;
        release.notesEn = c.notesEn;
        EXPECT_EQ(UpdatesSection::changes(release), c.expected) << qPrintable(c.notes);
    }
}

TEST_F(UpdatesSectionTest, FollowsTheUpdaterFromIdleToReady)
{
    auto updater = makeUpdater();
    UpdatesSection section(*updater);
    // A child of a window that was never shown is not visible either, so the test of the progress
    // bar means something only after this.
    section.show();
    EXPECT_EQ(section.title(), QStringLiteral("Software Update"));
    EXPECT_EQ(section.detail(), QStringLiteral("You have version 1.0."));
    EXPECT_EQ(action(section)->text(), QStringLiteral("Check for Updates"));
    EXPECT_FALSE(section.findChild<QProgressBar*>()->isVisible());

    publish(7);
    action(section)->click();
    // The click is handled before click returns, so the button is already disabled here, with the
    // event loop not yet run. This prevents a second check during the first.
    EXPECT_FALSE(action(section)->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return updater->state() == Updater::State::ready; }));
    EXPECT_EQ(section.title(), QStringLiteral("Pelmot 2.0 is available"));
    EXPECT_EQ(section.detail(), QStringLiteral("Downloaded and ready — Pelmot will restart to install it."));
    // In a button's text Qt reads a single ampersand as the mark of a shortcut key; the doubled
    // one is drawn as one.
    EXPECT_EQ(action(section)->text(), QStringLiteral("Install && Relaunch"));
    EXPECT_TRUE(action(section)->isEnabled());
    // The parentheses around the list are needed: the macro would otherwise take the commas
    // between the braces as separators of its own arguments.
    EXPECT_EQ(noteLines(section), (QStringList{QStringLiteral("WHAT'S NEW"), QStringLiteral("\u2022  Faster"),
                                               QStringLiteral("\u2022  Smaller")}));
}

// A download's progress moves the bar and the percentage; the card fades in only for another state.
TEST_F(UpdatesSectionTest, ADownloadsProgressMovesTheBarWithoutFadingTheCard)
{
    const QString archive = QUrl(publish(7).url).path();
    const QByteArray body = server.body(archive);
    // Sends the archive in at most six pieces, 250 ms apart, which leaves time for the fade to end
    // while pieces still arrive. The added 1 takes up the remainder: 6005 bytes go in pieces of
    // 1001, where pieces of 1000 would need a seventh.
    server.serve(archive, {.body = body, .trickle = std::chrono::milliseconds(250), .trickleBytes = body.size() / 6 + 1});
    auto updater = makeUpdater();
    QWidget* veil = nullptr;
    // Connected before the card, so it sees the veil as the card found it.
    bool veilWasDown = false;
    // Qt calls slots in the order they were connected. This one runs before the card's and the one
    // further down runs after it, so together they see the veil on both sides of the card's
    // reaction. The veil is null until the card has been made.
    QObject::connect(updater.get(), &Updater::stateChanged, [&] { veilWasDown = veil && veil->isHidden(); });
    UpdatesSection section(*updater);
    section.show();
    veil = section.findChild<QWidget*>(QStringLiteral("veil"));
    ASSERT_TRUE(veil);
    auto* bar = section.findChild<QProgressBar*>();

    Updater::State before = updater->state();
    int stepsAtRest = 0;
    QList<int> barValues;
    QObject::connect(updater.get(), &Updater::stateChanged, &section, [&] {
        // The exchange returns the state of the previous signal and stores the current one. Only a
        // signal that finds downloading on both sides is a step of progress.
        const bool sameState = std::exchange(before, updater->state()) == Updater::State::downloading
                               && updater->state() == Updater::State::downloading;
        if (!sameState)
            return;
        barValues << bar->value();
        // Steps that come while the fade into downloading still runs are passed over, since the
        // veil is rightly up then.
        if (veilWasDown) {
            ++stepsAtRest;
            EXPECT_TRUE(veil->isHidden()) << "faded at " << updater->progress();
        }
    });
    check(*updater);
    ASSERT_EQ(updater->state(), Updater::State::ready);
    // Without one such step the expectation about the veil would never have run, and the test
    // would pass having shown nothing.
    ASSERT_GT(stepsAtRest, 0) << "no step came after the fade into downloading had ended";
    // Equal neighbours count as sorted, so the bar may stand still between two steps but never go
    // back.
    EXPECT_TRUE(std::is_sorted(barValues.begin(), barValues.end()));
    EXPECT_EQ(barValues.last(), 1000);
}

// The failure message takes the place of the title, and the time of the last check moves into the
// detail line.
TEST_F(UpdatesSectionTest, AFailedCheckHeadsTheCardAndTheOptionWritesThrough)
{
    server.serve(QStringLiteral("/latest.json"), {.stall = true});
    auto updater = makeUpdater();
    UpdatesSection section(*updater);
    section.show();
    check(*updater);
    ASSERT_EQ(updater->state(), Updater::State::failed);
    EXPECT_EQ(section.title(), QStringLiteral("Can’t reach the update server."));
    // The wording depends on how much time has passed since the check, so both the form for now
    // and a count of seconds are accepted.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Last checked (now|\\d+ seconds? ago)$")).match(section.detail()).hasMatch())
        << section.detail().toStdString();
    EXPECT_TRUE(action(section)->isEnabled());
    EXPECT_FALSE(section.findChild<QFrame*>(QStringLiteral("notes"))->isVisible());

    // The option starts checked, so one click turns it off, and the updater sees it without
    // further saving.
    section.findChild<QCheckBox*>()->click();
    EXPECT_FALSE(updater->automaticallyChecks());
}

// The card's height differs between states, and the window around it has to follow without being
// asked.
TEST_F(UpdatesSectionTest, EachStateOfTheCardRefitsTheSettingsWindow)
{
    server.serve(QStringLiteral("/latest.json"), {.stall = true});
    auto updater = makeUpdater();
    SettingsWithUpdates about(defaults, *updater);
    SettingsTabController* window = about.window.get();
    window->show();
    ASSERT_TRUE(window->selectNamed(QStringLiteral("About")));
    const auto settled = [&] {
        // The wait comes before the question: right after a change of state the refit may not have
        // begun, and the window would look settled at its old height.
        QTest::qWait(100);
        return about.settled();
    };
    // The same silent server gives both states: the check by the user ends as failed, the
    // automatic one as idle.
    for (const Updater::State expected : {Updater::State::failed, Updater::State::idle}) {
        check(*updater, expected == Updater::State::failed);
        ASSERT_EQ(updater->state(), expected);
        ASSERT_TRUE(test::waitUntil(settled));
        const int shown = window->height();
        // Fitting once more must change nothing. A different height afterwards would mean that the
        // window had not followed the card.
        window->fitWindow(false);
        EXPECT_EQ(window->height(), shown) << int(expected);
    }
}

namespace {
// The warnings Qt writes while it lives; one at a time, since a process has one message handler.
class WarningLog {
public:
    // Qt hands back the handler that was in place, which is kept both for passing messages on and
    // for putting back at the end.
    WarningLog() { s_previous = qInstallMessageHandler(&WarningLog::record); }
    ~WarningLog() { qInstallMessageHandler(s_previous); }
    // Hands over the warnings collected so far and empties the list, so a second call returns only
    // newer ones.
    static QStringList taken()
    {
        const std::lock_guard lock(s_mutex);
        return std::exchange(s_warnings, {});
    }

private:
    // Qt may call this from whichever thread writes a message, hence the lock. It is released
    // before the message goes on to the previous handler, which so never runs under it.
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg) {
            const std::lock_guard lock(s_mutex);
            s_warnings << message;
        }
        s_previous(type, context, message);
    }
    // Qt takes a plain function as its handler, with no object to go with it, so everything the
    // function needs is static.
    static inline QtMessageHandler s_previous = nullptr;
    static inline std::mutex s_mutex;
    static inline QStringList s_warnings;
};
} // namespace

// The pane around the card fades in through a graphics effect, inside which Qt draws no other:
// every frame of the card's change of state shows the card, and Qt has nothing to complain of.
TEST_F(UpdatesSectionTest, EveryFrameOfAChangeOfStateShowsTheCard)
{
    server.serve(QStringLiteral("/latest.json"), {.stall = true});
    auto updater = makeUpdater();
    SettingsWithUpdates about(defaults, *updater);
    SettingsTabController* window = about.window.get();
    window->show();
    // The pictures are taken from the screen, so the window must really be on it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(window->selectNamed(QStringLiteral("About")));
    // The pane's own fade has to be over first, or the count taken at rest would be too low to
    // compare with.
    ASSERT_TRUE(test::waitUntil([&] { return about.settled(); }));
    auto* card = window->findChild<UpdatesSection*>();
    ASSERT_TRUE(card && card->isVisible());
    // Measured once, in the window's coordinates, so every later picture covers the same area even
    // while the card changes.
    const QRect place(card->mapTo(window, QPoint()), card->size());
    const QColor background = window->palette().color(QPalette::Window);
    // Pixels of the card's texts, symbol and button, told from the background it lies on.
    const auto drawnPixels = [&] {
        const QImage frame = window->screen()->grabWindow(window->winId()).toImage().copy(place);
        int drawn = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const QColor pixel = frame.pixelColor(x, y);
                // Adds up the differences of the three colour channels. Against a background of
                // 240 in each, a pixel of 225 differs by 45 and is ignored as faint, while one of
                // 210 differs by 90 and counts.
                if (std::abs(pixel.red() - background.red()) + std::abs(pixel.green() - background.green())
                        + std::abs(pixel.blue() - background.blue()) > 60)
                    ++drawn;
            }
        return drawn;
    };
    const int atRest = drawnPixels();
    // A card that was not drawn at all would make the comparison below worthless, so some content
    // is required first.
    ASSERT_GT(atRest, 200);

    // Starts collecting only now, so warnings from building and showing the window are not held
    // against the change of state.
    WarningLog warnings;
    // Called directly instead of through the fixture's helper, because the frames are wanted while
    // the check is under way. The silent server keeps it in that state.
    updater->check(true);
    ASSERT_EQ(updater->state(), Updater::State::checking);
    QElapsedTimer fade;
    fade.start();
    int frames = 0;
    // However slowly a busy machine takes the pictures, enough of them are taken.
    while (fade.elapsed() < 350 || frames < 5) {
        QTest::qWait(15);
        // The texts change and fade, so the count may fall, but not to nearly nothing: with 2000
        // pixels at rest, each frame needs more than 200.
        EXPECT_GT(drawnPixels(), atRest / 10) << "after " << fade.elapsed() << " ms";
        ++frames;
    }
    EXPECT_EQ(WarningLog::taken(), QStringList());
}
