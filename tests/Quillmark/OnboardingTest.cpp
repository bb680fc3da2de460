// ctest-labels: gui
#include "Quillmark/Onboarding/OnboardingWindow.h"

#include "Platform/Defaults.h"
#include "Quillmark/Onboarding/ScreenshotKeysTakeover.h"
#include "Quillmark/Onboarding/SystemIntegration.h"
#include "Quillmark/Onboarding/SystemScreenshotShortcuts.h"
#include "Quillmark/Shared/AppIconArt.h"
#include "Quillmark/Shared/KeyNames.h"
#include "Quillmark/Shared/ShortcutStore.h"
#include "support/EnglishTexts.h"
#include "support/TestEnvironment.h"
#include "support/WholeButtons.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

// Walks through the onboarding guide by clicking its buttons and reading its labels, which are
// found by object name. The first test opens the guide through Onboarding::show and finds it again
// with guides() among the top-level widgets; the others build a window directly, so that they can
// pass in their own desktop shortcuts and permission probes. The fixture gives each test a fresh
// store over a defaults file in a temporary folder, so keys taken over or a finished guide do not
// carry into the next test.
QList<OnboardingWindow*> guides()
{
    QList<OnboardingWindow*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* guide = qobject_cast<OnboardingWindow*>(widget))
            found << guide;
    return found;
}

// findChild returns null for an unknown name and the callers use the result unchecked, so the
// names given here must match those set in the window.
QPushButton* button(QWidget* window, const char* name) { return window->findChild<QPushButton*>(name); }

// Desktop shortcuts that can be switched and remember only whether they are on.
struct SwitchableShortcuts final : SystemScreenshotShortcuts {
    // Starts switched on, which the shortcuts page test relies on when it first reads the state.
    bool enabled = true;
    bool available() const override { return true; }
    bool anyEnabled() const override { return enabled; }
    void setEnabled(bool on) override { enabled = on; }
};

class OnboardingTest : public ::testing::Test {
protected:
    // The order of the members matters: the defaults file lies in the folder and the store is
    // built on the defaults. Destruction runs the other way round, so neither loses what it stands
    // on.
    QTemporaryDir folder;
    platform::Defaults defaults{folder.filePath("defaults.json")};
    ShortcutStore store{defaults};

    // The flag is absent until the guide is finished, and absent counts as not finished.
    bool finished() const { return defaults.boolean(Onboarding::doneKey).value_or(false); }
};

} // namespace

TEST_F(OnboardingTest, ClosingKeepsThePageAndOnlyStartingWritesTheFlag)
{
    Onboarding::show(store);
    ASSERT_EQ(guides().size(), 1);
    OnboardingWindow* guide = guides().front();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(guide));
    EXPECT_EQ(guide->size(), QSize(620, 560));
    EXPECT_EQ(guide->page(), 0);
    EXPECT_FALSE(button(guide, "back")->isVisible());
    EXPECT_EQ(button(guide, "next")->text(), "Continue");

    QTest::mouseClick(button(guide, "next"), Qt::LeftButton);
    EXPECT_EQ(guide->page(), 1);
    EXPECT_TRUE(button(guide, "back")->isVisible());
    guide->close();
    EXPECT_FALSE(finished()) << "closing is not finishing";

    // Shown again it is the same window, on the page it was left on.
    Onboarding::show(store);
    ASSERT_EQ(guides().size(), 1);
    EXPECT_EQ(guides().front(), guide);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(guide));
    EXPECT_EQ(guide->page(), 1);

    QTest::mouseClick(button(guide, "back"), Qt::LeftButton);
    EXPECT_EQ(guide->page(), 0);
    // Return answers the main button on every page.
    for (int page = 1; page <= OnboardingWindow::lastPage; ++page) {
        // The key is sent to the window and not to the button, so the window itself has to bring
        // it to the main button.
        QTest::keyClick(guide, Qt::Key_Return);
        EXPECT_EQ(guide->page(), page);
    }
    // The loop ends on the last page, where the same button has a new text and its click finishes
    // the guide instead of turning the page.
    EXPECT_EQ(button(guide, "next")->text(), "Start Using Pelmot");
    EXPECT_FALSE(finished());

    QTest::mouseClick(button(guide, "next"), Qt::LeftButton);
    EXPECT_TRUE(finished());
    EXPECT_FALSE(guide->isVisible());
}

TEST_F(OnboardingTest, PermissionRowsFollowTheProbesWhileThePageIsShown)
{
    // The probes share ownership of the answers, so one that is still running when the test ends
    // does not read freed memory. Changing an answer here changes what the next probe reports.
    auto state = std::make_shared<std::array<bool, 4>>(std::array{true, false, true, false});
    auto probe = [state](int index) { return [state, index] { return (*state)[size_t(index)]; }; };
    // The audio server may be slow to answer; the page must not wait for it.
    auto slowProbe = [state] {
        QThread::msleep(1500);
        return (*state)[2];
    };
    SwitchableShortcuts system;
    OnboardingWindow guide(store, system, {probe(0), probe(1), slowProbe, probe(3)}, [] {});
    guide.show();
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(button(&guide, "next"), Qt::LeftButton);
    // The slow probe sleeps for 1500 ms, so a click that waited for it could not return within
    // 1000.
    EXPECT_LT(clock.elapsed(), 1000);

    // A row not found gives an empty text, which equals none of the expected ones, so the wait
    // simply goes on until it appears or time runs out.
    auto status = [&guide](Permission permission) {
        QWidget* row = guide.findChild<QWidget*>(QStringLiteral("permission%1").arg(int(permission)));
        return row ? row->findChild<QLabel*>("status")->text() : QString();
    };
    // These follow the answers set above, in the order of the probes: true, false, true, false.
    const std::pair<Permission, QString> expected[] = {
        {Permission::screenRecording, "✓ Granted"}, {Permission::accessibility, "Not available"},
        {Permission::microphone, "✓ Granted"},     {Permission::camera, "Not available"},
    };
    for (const auto& [permission, text] : expected)
        EXPECT_TRUE(test::waitUntil([&] { return status(permission) == text; })) << int(permission);

    (*state)[3] = true;
    (*state)[0] = false;
    // Nothing is clicked after the change, so the page has to ask the probes again by itself.
    EXPECT_TRUE(test::waitUntil([&] { return status(Permission::camera) == "✓ Granted"; }));
    // Read without a wait of its own: once the camera's new answer is shown, this one must be
    // there too.
    EXPECT_EQ(status(Permission::screenRecording), "Not available");

    // Each row begins with its permission's symbol in a frame of its own, before the title.
    for (Permission permission : allPermissions) {
        QWidget* row = guide.findChild<QWidget*>(QStringLiteral("permission%1").arg(int(permission)));
        auto* symbol = row->findChild<QLabel*>("symbol");
        ASSERT_TRUE(symbol) << int(permission);
        EXPECT_EQ(symbol->width(), 28);
        const QImage drawn = symbol->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        // Counts the pixels that are more than half opaque; a label with an empty or nearly blank
        // picture stays at 20 or below.
        int inked = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                inked += qAlpha(drawn.pixel(x, y)) > 128;
        EXPECT_GT(inked, 20) << int(permission);
        // A label's own position is relative to its parent, so it is mapped into the row before it
        // is compared with the symbol's right edge.
        for (const QLabel* label : row->findChildren<QLabel*>())
            if (label != symbol)
                EXPECT_GT(label->mapTo(row, QPoint()).x(), symbol->geometry().right()) << qPrintable(label->text());
    }
}

TEST_F(OnboardingTest, WelcomePageShowsTheApplicationIconAt128Points)
{
    // Called before the guide is built, so that the icon is in place when the welcome page is
    // made.
    AppIconArt::useAsWindowIconUnlessInstalled();
    SwitchableShortcuts system;
    OnboardingWindow guide(store, system, PermissionProbes::system(), [] {});
    guide.show();
    auto* icon = guide.findChild<QLabel*>("appIcon");
    ASSERT_NE(icon, nullptr);
    // Images are compared pixel by pixel, and the format a pixmap converts to can vary by
    // platform, so it is brought to a fixed one first.
    const QImage shown = icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(icon->size(), QSize(128, 128));
    EXPECT_EQ(shown, AppIconArt::image(128));
    // The window icon belongs to the whole application, so it is cleared for the tests that
    // follow.
    QApplication::setWindowIcon(QIcon());
}

TEST_F(OnboardingTest, ShortcutsPageShowsTheStoresKeysAndFollowsAChange)
{
    SwitchableShortcuts system;
    OnboardingWindow guide(store, system, PermissionProbes::system(), [] {});
    guide.show();
    // Two steps from the welcome page lead to page 2, which shows the shortcuts.
    QTest::mouseClick(button(&guide, "next"), Qt::LeftButton);
    QTest::mouseClick(button(&guide, "next"), Qt::LeftButton);
    // The label is looked up at every call, so the answer is right even if the page has replaced
    // its labels in the meantime.
    const auto key = [&guide](AppCommand command) {
        auto* label = guide.findChild<QLabel*>(QStringLiteral("key:") + AppCommands::rawValue(command));
        return label ? label->text() : QStringLiteral("(missing)");
    };
    // Offscreen there is no keyboard layout, so the test uses keys with fixed names.
    store.set(HotKey{96, 4096 + 512}, AppCommand::captureArea);
    // Left without keys so that the take-over has something to fill: the label goes from a dash to
    // Print, while area capture, which has keys, keeps them.
    store.set(std::nullopt, AppCommand::allInOne);
    // The page was already open when the store changed, so its labels have to follow the store and
    // not just read it once.
    EXPECT_EQ(key(AppCommand::captureArea), "Ctrl+Shift+F5");
    EXPECT_EQ(key(AppCommand::allInOne), "—");

    QTest::mouseClick(button(&guide, "takeover"), Qt::LeftButton);
    EXPECT_EQ(key(AppCommand::allInOne), "Print");
    EXPECT_EQ(key(AppCommand::captureFullscreen), "Shift+Print");
    EXPECT_EQ(key(AppCommand::captureWindow), "Alt+Print");
    // R is named by the keyboard layout, which an offscreen test does not have.
    const QString recordKeys = QStringLiteral("Ctrl+Alt+Shift+") + KeyNames::name(15);
    EXPECT_EQ(key(AppCommand::recordScreen), recordKeys);
    EXPECT_EQ(key(AppCommand::captureArea), "Ctrl+Shift+F5") << "area capture keeps its own key";
    // The message lists only the keys taken over, so the one for area capture is missing from it.
    EXPECT_EQ(guide.findChild<QLabel*>("takeoverDone")->text(),
              "✓ Done. Pelmot now owns Print, Shift+Print, Alt+Print, " + recordKeys + ".");
}

TEST_F(OnboardingTest, ShortcutsPageTakesTheKeysAndKeepDoesNotUndoIt)
{
    SwitchableShortcuts system;
    OnboardingWindow guide(store, system, PermissionProbes::system(), [] {});
    guide.show();
    QTest::mouseClick(button(&guide, "next"), Qt::LeftButton);
    QTest::mouseClick(button(&guide, "next"), Qt::LeftButton);
    // These pointers serve only until the page is left, since it is made anew when it is shown
    // again.
    auto* state = guide.findChild<QLabel*>("systemState");
    auto* done = guide.findChild<QLabel*>("takeoverDone");
    EXPECT_EQ(state->text(), "The desktop’s screenshot keys are on.");
    EXPECT_FALSE(done->isVisible());

    QTest::mouseClick(button(&guide, "takeover"), Qt::LeftButton);
    EXPECT_EQ(state->text(), "The desktop’s screenshot keys are off.");
    EXPECT_TRUE(done->isVisible());
    // Looks at both sides, the store's keys and the desktop's switch, so it also shows that the
    // click reached the system object.
    EXPECT_TRUE(ScreenshotKeysTakeover::isApplied(store, system));

    QTest::mouseClick(button(&guide, "keepShortcuts"), Qt::LeftButton);
    EXPECT_FALSE(done->isVisible());
    EXPECT_TRUE(ScreenshotKeysTakeover::isApplied(store, system)) << "Keep changes nothing";
    // Keeping the shortcuts closes the message but does not turn the page.
    EXPECT_EQ(guide.page(), 2);

    // Made afresh when shown again: the confirmation is gone and the state is read anew.
    QTest::mouseClick(button(&guide, "back"), Qt::LeftButton);
    QTest::mouseClick(button(&guide, "next"), Qt::LeftButton);
    // Found anew, because the labels held above belonged to the page that has been replaced.
    EXPECT_EQ(guide.findChild<QLabel*>("systemState")->text(), "The desktop’s screenshot keys are off.");
    EXPECT_FALSE(guide.findChild<QLabel*>("takeoverDone")->isVisible());

    UnavailableScreenshotShortcuts unavailable;
    OnboardingWindow other(store, unavailable, PermissionProbes::system(), [] {});
    other.show();
    QTest::mouseClick(button(&other, "next"), Qt::LeftButton);
    QTest::mouseClick(button(&other, "next"), Qt::LeftButton);
    // The button is still there but cannot be used, and the text beside it gives the reason.
    EXPECT_FALSE(button(&other, "takeover")->isEnabled());
    EXPECT_EQ(other.findChild<QLabel*>("systemState")->text(), "This desktop does not let Pelmot turn its screenshot shortcuts off.");
}

TEST_F(OnboardingTest, EveryButtonShowsItsWholeTextOnEveryPageInBothLanguages)
{
    PushButtonPadding::install();  // as the application does at its start
    // Without the desktop's shortcuts in reach the take-over button stays, disabled.
    struct OutOfReach final : SystemScreenshotShortcuts {
        bool available() const override { return false; }
        // On but out of reach, so the page cannot take the missing access for shortcuts that are
        // already off.
        bool anyEnabled() const override { return true; }
        void setEnabled(bool) override {}
    };
    SwitchableShortcuts inReach;
    OutOfReach outOfReach;
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::uk}) {
        // Set before the guide is built, so that all its pages are made in this language.
        L10n::setLanguage(language);
        // The casts give the list a single element type, which cannot be deduced from pointers to
        // two different classes.
        for (SystemScreenshotShortcuts* system : {static_cast<SystemScreenshotShortcuts*>(&inReach), static_cast<SystemScreenshotShortcuts*>(&outOfReach)}) {
            OnboardingWindow guide(store, *system, PermissionProbes::system(), [] {});
            guide.show();
            for (int page = 0; page <= OnboardingWindow::lastPage; ++page) {
                SCOPED_TRACE(testing::Message() << AppLanguageInfo::rawValue(language).toStdString() << " page " << page
                                                << (system->available() ? "" : ", keys out of reach"));
                // A new page is laid out by the event loop, before it is first seen.
                test::waitUntil([&] { return bool(test::buttonsShowWholeText(guide)); });
                // The result of the wait above is dropped, so the check is made once more here,
                // where a failure is recorded together with the language and page.
                EXPECT_TRUE(test::buttonsShowWholeText(guide));
                // On the last page this click finishes the guide, which does not matter because
                // the loop ends there.
                QTest::mouseClick(button(&guide, "next"), Qt::LeftButton);
            }
        }
    }
    // The language holds for the whole application, and other tests compare English texts.
    L10n::setLanguage(AppLanguage::en);
}

// On a screen shorter than the guide (two pixels to the point on a screen of 1080 leaves 540
// points) the buttons stay in the window and a page scrolls rather than being squeezed.
TEST_F(OnboardingTest, OnAShortScreenThePagesScrollAboveTheButtons)
{
    SwitchableShortcuts system;
    OnboardingWindow guide(store, system, PermissionProbes::system(), [] {});
    // Little more than half of the usual 560, so that no page fits without scrolling.
    guide.setFixedHeight(300);
    guide.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&guide));
    auto* pages = guide.findChild<QScrollArea*>("pages");
    ASSERT_TRUE(pages);
    for (int page = 0; page <= OnboardingWindow::lastPage; ++page) {
        SCOPED_TRACE(page);
        QPushButton* next = button(&guide, "next");
        EXPECT_TRUE(test::waitUntil([&] { return guide.rect().contains(next->geometry()); }));
        // Fetched on each pass, because the scroll area may hold another widget after the page has
        // turned.
        QWidget* shown = pages->widget();
        // The minimum size hint is the least height at which the page's contents fit. A page made
        // to fit the visible area instead would fall below it.
        EXPECT_TRUE(test::waitUntil([&] { return shown->height() >= shown->minimumSizeHint().height(); }))
            << "squeezed to " << shown->height() << " of " << shown->minimumSizeHint().height();
        // The scroll bar's maximum is above 0 only when the page is taller than the area that
        // shows it.
        EXPECT_GT(pages->verticalScrollBar()->maximum(), 0) << "the rest of the page is reached by scrolling";
        QTest::mouseClick(next, Qt::LeftButton);
    }
}
