// ctest-labels: keyring net
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Platform/Keychain.h"
#include "Quillmark/Cloud/CloudServer.h"
#include "Quillmark/Cloud/CloudStore.h"
#include "Quillmark/Settings/CloudPane.h"
#include "Quillmark/Settings/CloudSignIn.h"
#include "Quillmark/Settings/PrefLayout.h"
#include "Quillmark/Settings/SettingsTabController.h"
#include "Quillmark/Settings/SettingsWindow.h"
#include "Quillmark/Shared/PushButtonPadding.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "Quillmark/Shared/ShortcutStore.h"
#include "support/CloudTestServer.h"
#include "support/HeldBackKeychain.h"
#include "support/TestEnvironment.h"
#include "support/WholeButtons.h"

#include <QApplication>
#include <QClipboard>
#include <QFuture>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <gtest/gtest.h>


#include <iostream>

using namespace pelmot;
using pelmot::test::CloudTestServer;
using pelmot::test::HeldBackKeychain;
using pelmot::test::waitUntil;

namespace {

// An answer without a value means the typed text cannot be used as a server.
TEST(CloudSignInTest, ServerFieldMeansTheDefaultWhenEmptyAndNeedsSecureTransport)
{
    struct Case {
        QString typed;
        std::optional<QString> usable;
    };
    const Case cases[] = {
        {"", CloudStore::defaultServer()},
        {"  \n", CloudStore::defaultServer()},
        {"  https://cloud.example.org \n", "https://cloud.example.org"},
        {"http://127.0.0.1:8787", "http://127.0.0.1:8787"},
        {"http://localhost:8787", "http://localhost:8787"},
        {"http://cloud.example.org", std::nullopt},
        {"ftp://cloud.example.org", std::nullopt},
        {"cloud.example.org", std::nullopt},
        {"https://", std::nullopt},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(CloudSignIn::usableServer(entry.typed), entry.usable) << entry.typed.toStdString();
}

// Signs in against a local test server without a real browser. The store hands its sign-in page to
// openBrowser, which records it in `opened`; server.browse() turns that page into the callback
// address, and finishConnect() takes the callback as if the browser had sent it. A test therefore
// has to begin a sign-in before it reads opened.last().
class CloudPaneTest : public ::testing::Test {
protected:
    CloudPaneTest()
    {
        // The tests compare English texts, and the language is shared by the whole process.
        L10n::setLanguage(AppLanguage::en);
        olena = server.addAccount(QStringLiteral("Olena Koval"), QStringLiteral("olena@example.com"));
        // Has to be stored before makeCloud(), so that the store starts with the test server and
        // not the default one.
        defaults.set(QString::fromLatin1(CloudServer::serverKey), server.address());
    }

    std::unique_ptr<CloudStore> makeCloud(platform::Keychain& keys)
    {
        // The keychain and the defaults are passed by address and must outlive the store. The
        // tests declare the keychain first, so it is destroyed last.
        return std::make_unique<CloudStore>(CloudStore::Services{
            .keychain = &keys,
            .defaults = &defaults,
            .openBrowser =
                [this](const QUrl& page, std::function<void()> failed) {
                    // Recorded even when the browser is to fail, so a test can compare the address
                    // offered for copying with the page that was asked for.
                    opened << page;
                    if (!browserOpens)
                        failed();
                },
            .installedRun = false,
        });
    }

    // The settings window as the program shows it.
    std::unique_ptr<SettingsTabController> showSettings(CloudStore& cloud)
    {
        SettingsWindow::Services services;
        // A future that is already finished, so the window has no language list to wait for.
        services.ocrLanguages = QtFuture::makeReadyFuture(QStringList{});
        std::unique_ptr<SettingsTabController> window(SettingsWindow::make(settings, shortcuts, cloud, services));
        window->show();
        return window;
    }

    template <typename T>
    T* find(QWidget& pane, const char* name)
    {
        // Looks through all descendants by object name and type, and gives null when nothing
        // matches. With T as QWidget a widget of any class is found.
        return pane.findChild<T*>(QString::fromLatin1(name));
    }

    // Shows `pane` as the settings window does: at the window's width in the language shown and
    // the height the pane takes at that width.
    static void fit(CloudPane& pane)
    {
        // Lets changes still in the event queue reach the pane before it is measured.
        QCoreApplication::processEvents();
        const int width = PrefLayout::widthFor(L10n::language());
        // Brings the layout up to date first, so the height below is worked out from the present
        // texts and visible rows.
        pane.layout()->activate();
        // The height depends on the width because the texts wrap, so the width is settled first.
        pane.setFixedSize(width, pane.layout()->totalHeightForWidth(width));
        pane.show();
        QCoreApplication::processEvents();
    }

    CloudTestServer server;
    qint64 olena = 0;
    QList<QUrl> opened;
    // Read at each attempt, so a test can change it between two sign-ins with the same store.
    bool browserOpens = true;
    QTemporaryDir folder;
    // Members are built in this order: the folder must exist before the defaults get a path in it,
    // and both stores below are built on the defaults.
    platform::Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    SettingsStore settings{defaults};
    ShortcutStore shortcuts{defaults};
};

// A sign-in has to work with no keyring at all; the pane then shows a notice, which must go away
// with the sign-out.
TEST_F(CloudPaneTest, WithoutAKeyringTheAccountShowsThatItsSignInWontBeRemembered)
{
    auto nowhere = platform::Keychain::unavailable();
    auto cloud = makeCloud(*nowhere);
    CloudPane pane(settings, *cloud);
    pane.show();
    find<QPushButton>(pane, "signIn")->click();
    QCoro::waitFor(cloud->finishConnect(server.browse(opened.last())));
    EXPECT_FALSE(cloud->connectError());
    EXPECT_TRUE(find<QWidget>(pane, "account")->isVisible());
    auto* notice = find<QLabel>(pane, "signInNotRemembered");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().startsWith(QStringLiteral("This sign-in won’t be remembered")));

    find<QPushButton>(pane, "signOut")->click();
    // The token may go only after the click has returned, so the test waits for it before it looks
    // at the notice.
    ASSERT_TRUE(waitUntil([&] { return !cloud->token(); }));
    EXPECT_TRUE(notice->isHidden());
}

TEST_F(CloudPaneTest, SigningInShowsTheAccountAndSigningOutTheSignInAgain)
{
    // A random name for each run keeps this test's entries apart from those of other runs and of
    // the program itself.
    auto keys = platform::Keychain::secretService(QStringLiteral("ua.pelmot.test.") + QUuid::createUuid().toString(QUuid::Id128));
    auto cloud = makeCloud(*keys);
    CloudPane pane(settings, *cloud);
    pane.show();
    find<QPushButton>(pane, "signIn")->click();
    EXPECT_TRUE(find<QWidget>(pane, "cancelSignIn")->isVisible()) << "waiting for the browser";
    QCoro::waitFor(cloud->finishConnect(server.browse(opened.last())));
    ASSERT_TRUE(cloud->isSignedIn()) << cloud->connectError().value_or(QString()).toStdString();
    EXPECT_TRUE(find<QWidget>(pane, "account")->isVisible());
    EXPECT_FALSE(find<QWidget>(pane, "signIn")->isVisible());
    EXPECT_TRUE(find<QLabel>(pane, "signInNotRemembered")->isHidden()) << "the keyring keeps it";
    // Usage is not part of the sign-in itself and may arrive later.
    ASSERT_TRUE(waitUntil([&] { return cloud->usage().has_value(); }));
    // Compared with the pane's own formatting, so this shows only that the label follows the
    // store. The wording is checked in UsageLineAndBar.
    EXPECT_EQ(find<QLabel>(pane, "usage")->text(), CloudPane::usageText(cloud->usage()));

    find<QPushButton>(pane, "signOut")->click();
    ASSERT_TRUE(waitUntil([&] { return !cloud->isSignedIn(); }));
    EXPECT_TRUE(find<QWidget>(pane, "signIn")->isVisible());
}

// The button is enabled only when the typed text is usable and, once trimmed, differs from the
// address in use.
TEST_F(CloudPaneTest, UseTakesOnlyAUsableDifferentServer)
{
    auto nowhere = platform::Keychain::unavailable();
    auto cloud = makeCloud(*nowhere);
    CloudPane pane(settings, *cloud);
    pane.show();
    auto* field = find<QLineEdit>(pane, "server");
    auto* use = find<QPushButton>(pane, "useServer");
    EXPECT_EQ(field->text(), server.address());
    EXPECT_FALSE(use->isEnabled()) << "the address in use";
    field->setText(server.address() + QStringLiteral("  "));
    EXPECT_FALSE(use->isEnabled()) << "the same address with blanks";
    field->setText(QStringLiteral("http://cloud.example.org"));
    EXPECT_FALSE(use->isEnabled()) << "a token would travel in the clear";
    // An empty field means the default server. That differs from the test server in use, so the
    // button becomes enabled.
    field->clear();
    ASSERT_TRUE(use->isEnabled());
    use->click();
    EXPECT_EQ(cloud->serverURL(), CloudStore::defaultServer());
    EXPECT_EQ(field->text(), CloudStore::defaultServer());
}

TEST_F(CloudPaneTest, WithoutABrowserTheSignInAddressIsOfferedToCopy)
{
    auto nowhere = platform::Keychain::unavailable();
    auto cloud = makeCloud(*nowhere);
    CloudPane pane(settings, *cloud);
    pane.show();
    // Has to be set before the click, since the click is what asks for the browser.
    browserOpens = false;
    find<QPushButton>(pane, "signIn")->click();
    auto* address = find<QLineEdit>(pane, "signInAddress");
    ASSERT_TRUE(address->isVisible());
    EXPECT_EQ(QUrl(address->text()), opened.last());
    EXPECT_EQ(find<QLabel>(pane, "waitingText")->text(),
              L("No browser could be opened. Copy this address into a browser to sign in:"));
    // Emptied first, so the text found afterwards can only come from the copy button.
    QGuiApplication::clipboard()->clear();
    find<QPushButton>(pane, "copySignInAddress")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address->text());

    QCoro::waitFor(cloud->finishConnect(server.browse(QUrl(QGuiApplication::clipboard()->text()))));
    EXPECT_TRUE(cloud->isSignedIn()) << "the copied address signs in as the opened page would";
    EXPECT_FALSE(cloud->unopenedSignInPage());

    browserOpens = true;
    // The browser works again, so this attempt must clear the address left by the failed one and
    // hide its field.
    cloud->beginConnect(false, false);
    EXPECT_FALSE(cloud->unopenedSignInPage()) << "a new attempt whose browser opened";
    EXPECT_TRUE(address->isHidden());
}

// Takes one pane through its states in each language and measures every state at the width the
// settings window uses for that language.
TEST_F(CloudPaneTest, EveryStateShowsItsWholeTextsAndButtonsInBothLanguages)
{
    PushButtonPadding::install();  // as the application does at its start
    const QString unreachable = test::closedAddress() + QStringLiteral("/pelmot-cloud/staging");
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::uk}) {
        L10n::setLanguage(language);
        // Each round starts from the test server, whatever address the round before left in the
        // shared defaults. The store and the pane are made anew, after the language is set.
        defaults.set(QString::fromLatin1(CloudServer::serverKey), server.address());
        auto nowhere = platform::Keychain::unavailable();
        auto cloud = makeCloud(*nowhere);
        CloudPane pane(settings, *cloud);
        const auto* noticeSymbol = find<QLabel>(pane, "noticeSymbol");
        ASSERT_TRUE(noticeSymbol);
        // Fits the pane again for every state, because a change of state changes which texts show
        // and so the height they need.
        const auto check = [&](const char* state) {
            fit(pane);
            const std::string where = std::string(state) + (language == AppLanguage::en ? ", English" : ", Ukrainian");
            EXPECT_TRUE(test::buttonsShowWholeText(pane)) << where;
            EXPECT_TRUE(test::textsShowWhole(pane)) << where;
        };
        check("signed out");
        EXPECT_FALSE(find<QPushButton>(pane, "signIn")->icon().isNull()) << "the sign-in opens the browser";
        find<QToolButton>(pane, "serverDisclosure")->click();
        check("server field open");

        // The round before ended with this false, so it has to be set again.
        browserOpens = true;
        find<QPushButton>(pane, "signIn")->click();
        check("waiting for the browser");
        // A second attempt, this time with a browser that fails, leads to the box with the address
        // to copy.
        browserOpens = false;
        cloud->beginConnect(false, false);
        check("no browser opened");

        // An address with a path segment wider than the column wraps within it, anywhere.
        for (const QString& address :
             {unreachable, test::closedAddress() + QStringLiteral("/averyveryverylongpathsegmentwithoutanybreak"
                                                                  "opportunitiesatalltotestwrappingofthemessage")}) {
            cloud->setServerURL(address);
            cloud->beginConnect(false, false);
            QUrl callback(QStringLiteral("pelmot://auth"));
            // The callback must carry the state of the attempt in progress, so beginConnect() has
            // to come first: without an attempt there is no state to read. The code is made up, as
            // no server is there to check it.
            callback.setQuery(QStringLiteral("state=") + *cloud->pendingConnectState() + QStringLiteral("&code=abc"));
            QCoro::waitFor(cloud->finishConnect(callback));
            // The message includes the address, which is what makes the long path segment a test
            // of wrapping.
            ASSERT_EQ(cloud->connectError(), L("Can’t reach Pelmot Cloud at %@. Is the server running?", address));
            check(("server not reached at " + address.toStdString()).c_str());
            EXPECT_TRUE(noticeSymbol->isHidden()) << "a failure, not a notice";
        }

        // Back to the server that answers, with a new attempt whose page replaces the failed one
        // as opened.last().
        cloud->setServerURL(server.address());
        cloud->beginConnect(false, false);
        QCoro::waitFor(cloud->finishConnect(server.browse(opened.last())));
        // Waits for the usage too, so that the state is measured with its final text and not the
        // loading one.
        ASSERT_TRUE(waitUntil([&] { return cloud->isSignedIn() && cloud->usage(); }));
        check("signed in, not remembered");

        // Names the token and the server in use, as a refused request would, so the store signs
        // out and leaves a notice.
        cloud->tokenWasRejected(cloud->token(), cloud->serverURL());
        ASSERT_TRUE(cloud->signedOutNotice());
        check("signed out by the server");
        EXPECT_TRUE(noticeSymbol->isVisible() && !noticeSymbol->pixmap().isNull());
    }
    // Put back for tests that do not use this fixture's constructor.
    L10n::setLanguage(AppLanguage::en);
}

// Uses the real settings window instead of a bare pane, because the window has to grow by itself
// when the failure message appears.
TEST_F(CloudPaneTest, TheSettingsWindowRefitsToAFailedSignIn)
{
    auto nowhere = platform::Keychain::unavailable();
    auto cloud = makeCloud(*nowhere);
    const auto window = showSettings(*cloud);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(window->selectNamed("Cloud"));
    // The window's height is animated, so a height read before the animation ends would be one on
    // the way.
    const auto resting = [&] { return test::animationsAtRest(*window); };
    auto* signIn = find<QPushButton>(*window, "signIn");
    ASSERT_TRUE(signIn);
    // The starting height is taken only when the Cloud pane shows and the window has stopped
    // moving.
    ASSERT_TRUE(waitUntil([&] { return signIn->isVisible() && resting(); }));
    const int signedOut = window->height();

    // As the browser's answer arrives: the waiting box goes at once, the server's failure later.
    cloud->setServerURL(test::closedAddress() + QStringLiteral("/pelmot-cloud/staging"));
    // The address is changed before this click and the callback is built after it, because the
    // click creates the state that the callback has to carry.
    signIn->click();
    QUrl callback(QStringLiteral("pelmot://auth"));
    callback.setQuery(QStringLiteral("state=") + *cloud->pendingConnectState() + QStringLiteral("&code=abc"));
    QCoro::waitFor(cloud->finishConnect(callback));
    ASSERT_TRUE(cloud->connectError());
    // Waits for both conditions together: the window is already taller partway through the
    // animation, when texts may still be cut.
    EXPECT_TRUE(waitUntil([&] { return window->height() > signedOut && resting(); }))
        << window->height() << " pixels tall, " << signedOut << " before the failure";
    EXPECT_TRUE(test::textsShowWhole(*window));
}

// The settings window is no dialog: its default button answers Return and Enter only through
// the window's own shortcuts, and only while the sign-in shows.
TEST_F(CloudPaneTest, ReturnSignsInFromAnywhereInTheWindowWhileTheSignInShows)
{
    auto nowhere = platform::Keychain::unavailable();
    auto cloud = makeCloud(*nowhere);
    const auto window = showSettings(*cloud);
    window->activateWindow();
    // Shortcuts work only in the active window, so without this the keys below would do nothing
    // and the first check would pass for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(window->selectNamed("General"));
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_TRUE(opened.isEmpty()) << "another pane shows";

    ASSERT_TRUE(window->selectNamed("Cloud"));
    auto* server = find<QLineEdit>(*window, "server");
    // The Enter key of a real keypad comes with the keypad modifier, so it is sent that way and
    // tried as a key of its own.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Return, Qt::NoModifier},
                                                              {Qt::Key_Enter, Qt::KeypadModifier}};
    for (const auto& [key, modifiers] : keys) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        // Ends the attempt left by the key before, so the sign-in shows again, and the emptied
        // list below counts only this round's page.
        cloud->cancelConnect();
        opened.clear();
        // Sets the state instead of clicking: the field may still be open from the first round,
        // and a click would then close it.
        find<QToolButton>(*window, "serverDisclosure")->setChecked(true);
        // Starts from inside the server field to show that the key signs in even while a text
        // field has the focus.
        server->setFocus();
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        EXPECT_EQ(opened.size(), 1);
        EXPECT_TRUE(cloud->pendingConnectState());
        // The field that had the focus may be hidden now, leaving no focus widget; the key then
        // goes to the window itself.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), key, modifiers);
        EXPECT_EQ(opened.size(), 1) << "the waiting box has no default button";
    }
}

// The keyring's prompt may stay open for minutes while it is asked to keep a sign-in: the window
// goes on drawing meanwhile and takes its pane's height, so no line of the pane is cut before,
// while or after the keyring is asked. (The window's width is fixed by the language this run
// started in; each state's texts in Ukrainian are checked at the Ukrainian width above.)
TEST_F(CloudPaneTest, EveryLineShowsWholeWhileTheKeyringKeepsTheSignIn)
{
    PushButtonPadding::install();
    const auto kept = platform::Keychain::secretService(QStringLiteral("ua.pelmot.test.") + QUuid::createUuid().toString(QUuid::Id128));
    // Wraps the real keyring and holds back its saves until the test releases them, as an open
    // prompt would.
    HeldBackKeychain keys(*kept, HeldBackKeychain::Holds::saves);
    auto cloud = makeCloud(keys);
    const auto window = showSettings(*cloud);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(window->selectNamed("Cloud"));
    const auto whole = [&](const char* when) {
        EXPECT_TRUE(test::textsShowWhole(*window)) << when;
        EXPECT_TRUE(test::buttonsShowWholeText(*window)) << when;
    };
    // At rest once the fit that the latest change asked for has run.
    const auto resting = [&] {
        // A change may only have queued its fit, and before that runs the window would seem to be
        // at rest.
        QCoreApplication::processEvents();
        return test::animationsAtRest(*window);
    };
    auto* signIn = find<QPushButton>(*window, "signIn");
    ASSERT_TRUE(signIn);
    ASSERT_TRUE(waitUntil([&] { return signIn->isVisible() && resting(); }));
    whole("before the sign-in");

    signIn->click();
    // The task is kept and not waited for. It runs as far as the held-back save, which lets the
    // test look at the window in the middle of the sign-in.
    QCoro::Task<void> finishing = cloud->finishConnect(server.browse(opened.last()));
    // Once the keyring has been asked, the sign-in stands still until the release below, so the
    // window can be measured at leisure.
    EXPECT_TRUE(waitUntil([&] { return keys.asked && resting(); }));
    EXPECT_FALSE(cloud->isSignedIn()) << "the window went on while the keyring had not answered";
    whole("while the keyring is asked");
    // Must come before the wait on the next line, which could not end while the save is held back.
    keys.answer.release();
    QCoro::waitFor(std::move(finishing));
    ASSERT_TRUE(cloud->isSignedIn());
    EXPECT_TRUE(cloud->isSignInRemembered());
    ASSERT_TRUE(waitUntil([&] { return cloud->usage() && resting(); }));
    whole("signed in");
    // The entry was saved in the real keyring under the server's address and would stay there
    // after the run.
    kept->remove(server.address());
}

TEST(CloudPaneUsageTest, UsageLineAndBar)
{
    L10n::setLanguage(AppLanguage::en);
    EXPECT_EQ(CloudPane::usageText(std::nullopt), QStringLiteral("Loading…"));
    EXPECT_EQ(CloudPane::usedFraction(std::nullopt), 0);
    // 2.5 of 5 billion bytes is 50%. Sizes are shown in decimal units, so 5000000000 bytes read as
    // 5.0 GB.
    const CloudStore::Usage half{.usedBytes = 2'500'000'000, .quotaBytes = 5'000'000'000, .plan = "Free"};
    EXPECT_EQ(CloudPane::usageText(half), QStringLiteral("Free plan, 50% of 5.0 GB used"));
    const CloudStore::Usage over{.usedBytes = 9, .quotaBytes = 4, .plan = "Pro"};
    // 9 of 4 bytes would be 2.25; the fraction stops at 1 so that the bar never runs past its end.
    EXPECT_EQ(CloudPane::usedFraction(over), 1.0);
    const CloudStore::Usage noQuota{.usedBytes = 9, .quotaBytes = 0, .plan = "Pro"};
    // With a quota of 0 there is nothing to divide by, so the fraction is 0 and the text says 0%.
    EXPECT_EQ(CloudPane::usedFraction(noQuota), 0);
    EXPECT_TRUE(CloudPane::usageText(noQuota).contains(QStringLiteral(" 0% ")));
}

} // namespace
