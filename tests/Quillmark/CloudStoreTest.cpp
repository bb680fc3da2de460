// ctest-labels: keyring net
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Platform/Keychain.h"
#include "Quillmark/Cloud/CloudAddress.h"
#include "Quillmark/Cloud/CloudFollowUps.h"
#include "Quillmark/Cloud/CloudServer.h"
#include "Quillmark/Cloud/CloudStore.h"
#include "support/CloudTestServer.h"
#include "support/HeldBackKeychain.h"
#include "support/TestEnvironment.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QUuid>

#include <gtest/gtest.h>


using namespace pelmot;
using namespace std::chrono_literals;
using pelmot::test::CloudTestServer;
using pelmot::test::HeldBackKeychain;
using pelmot::test::waitUntil;

namespace {

// Reads one parameter with its percent escapes undone, so tests compare plain text. A name that
// isn't in the query gives an empty string, not an error, so an expectation against a non-empty
// value also proves the parameter is there.
QString queryValue(const QUrl& url, const char* name)
{
    return QUrlQuery(url).queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

// Fixture for the sign-in and account tests. The server, keychain, defaults file and list of
// opened pages belong to the fixture, while stores are made by the test. Two stores made in one
// test therefore share what was kept, and the second one behaves like the app after a restart.
class CloudStoreTest : public ::testing::Test {
protected:
    CloudStoreTest()
    {
        // The account has to exist before media can be added, because addMedia takes the id that
        // addAccount returns.
        olena = server.addAccount(QStringLiteral("Olena Koval"), QStringLiteral("olena@example.com"));
        // Sizes run from 1000 to 6000 bytes, 21,000 together. Six items is one more than the five
        // recent uploads the tests wait for, so the list shows whether the oldest is left out and
        // whether Capture 6 comes first.
        for (int i = 1; i <= 6; ++i)
            server.addMedia(olena, QStringLiteral("Capture %1").arg(i), QStringLiteral("screenshot"), 1000 * i);
        // Must be set before a store is made: with installedRun false a store starts at the stored
        // address, and without one it would start at the development address.
        defaults.set(QString::fromLatin1(CloudServer::serverKey), server.address());
    }

    // Builds a store over the fixture's services. A null keychainToUse picks the fixture's own
    // keychain. The browser is replaced by a lambda that notes the page in opened and ignores its
    // callback, so nothing happens until the test passes on browse(). Because that lambda holds
    // this, a store must not outlive the fixture.
    std::unique_ptr<CloudStore> makeStore(std::chrono::milliseconds signInTimeLimit = 10min,
                                          platform::Keychain* keychainToUse = nullptr)
    {
        return std::make_unique<CloudStore>(CloudStore::Services{
            .keychain = keychainToUse ? keychainToUse : keychain.get(),
            .defaults = &defaults,
            .openBrowser = [this](const QUrl& page, std::function<void()>) { opened << page; },
            .installedRun = false,
            .signInTimeLimit = signInTimeLimit,
            .transferLimits = limits,
        });
    }

    // The browser's way back after the user signed in on the page last opened.
    QUrl browse() { return server.browse(opened.last()); }

    // Runs a whole sign-in: open the page, let the test server play the browser, hand its return
    // to the store. The ASSERTs leave this helper but not the calling test, which goes on after a
    // failure here.
    void signIn(CloudStore& store, bool switchAccount = false)
    {
        // Has to come before browse(), which takes the last opened page and needs the list not to
        // be empty. The second flag, for the register page, stays off.
        store.beginConnect(switchAccount, false);
        QCoro::waitFor(store.finishConnect(browse()));
        ASSERT_TRUE(store.isSignedIn()) << store.connectError().value_or(QString()).toStdString();
        // The account's usage and uploads may still be loading when finishConnect is done. Waiting
        // for both keeps those requests from mixing with the ones a test scripts or counts next.
        ASSERT_TRUE(waitUntil([&] { return store.usage() && store.recentUploads().size() == 5; }));
    }

    // Declared first and so destroyed last: the server is there for as long as the other members
    // are.
    CloudTestServer server;
    // Tight enough that a stalled server is given up within a second.
    TransferLimits limits{.deadline = std::chrono::seconds(3),
                          .rateWindow = std::chrono::seconds(1),
                          .minimumRate = 1000,
                          .maxReplyBytes = 64 << 10};
    qint64 olena = 0;
    // The random service name gives each test its own corner of the real Secret Service, so tests
    // neither see each other's tokens nor touch the user's. The tokens in it are filed under the
    // server address.
    std::unique_ptr<platform::Keychain> keychain =
        platform::Keychain::secretService(QStringLiteral("ua.pelmot.test.") + QUuid::createUuid().toString(QUuid::Id128));
    // Must stand before defaults, whose initializer asks it for a path; members are built in the
    // order of declaration.
    QTemporaryDir folder;
    platform::Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    // Pages in the order they were opened. browse() answers the last one, so a test with two
    // attempts has to call it between them.
    QList<QUrl> opened;
};

} // namespace

TEST_F(CloudStoreTest, BrowserSignInStoresTokenAndLoadsAccount)
{
    auto store = makeStore();
    // Listens before beginConnect so that the one change made by starting the attempt is counted.
    QSignalSpy pending(store.get(), &CloudStore::pendingConnectStateChanged);
    store->beginConnect(false, false);
    ASSERT_EQ(opened.size(), 1);
    const QUrl page = opened.last();
    EXPECT_EQ(page.path(), QStringLiteral("/connect"));
    QStringList names;
    for (const auto& item : QUrlQuery(page).queryItems())
        names << item.first;
    // Comparing the whole list checks the order too, and fails on an additional parameter as well
    // as on an absent one.
    EXPECT_EQ(names, (QStringList{"state", "device", "code_challenge", "code_challenge_method"}));
    // The state sent to the page must be the one the store holds, since the return is matched
    // against it.
    EXPECT_EQ(queryValue(page, "state"), *store->pendingConnectState());
    EXPECT_EQ(queryValue(page, "state").size(), 32);
    EXPECT_EQ(queryValue(page, "code_challenge").size(), 43);
    EXPECT_EQ(pending.size(), 1);

    // The browser delivers its return twice before the first exchange has answered: the attempt
    // is used up by the first, nothing is exchanged twice.
    const QUrl callback = browse();
    // A QCoro task starts running when it is called, so this one has already used up the pending
    // state by the time it first waits. The second call then finds no attempt to finish.
    auto first = store->finishConnect(callback);
    auto repeated = store->finishConnect(callback);
    QCoro::waitFor(first);
    QCoro::waitFor(repeated);
    EXPECT_EQ(server.count(QStringLiteral("POST"), QStringLiteral("/connect/exchange")), 1);
    EXPECT_FALSE(store->pendingConnectState());
    ASSERT_TRUE(store->isSignedIn()) << store->connectError().value_or(QString()).toStdString();
    EXPECT_EQ(store->user()->name, QStringLiteral("Olena Koval"));
    ASSERT_TRUE(store->token());
    // Read from the keychain itself and not through the store, under the server address that a
    // later run will look up.
    EXPECT_EQ(keychain->read(server.address()), store->token()) << "the token lives in the Secret Service";
    EXPECT_TRUE(server.isTokenLive(*store->token()));

    ASSERT_TRUE(waitUntil([&] { return store->recentUploads().size() == 5; }));
    EXPECT_EQ(store->recentUploads().first().name, QStringLiteral("Capture 6")) << "newest first, as sent";
    ASSERT_TRUE(store->usage());
    // Usage counts all six items, 1000 + 2000 + ... + 6000 = 21,000, although the recent list
    // holds five.
    EXPECT_EQ(store->usage()->usedBytes, 21'000);
    EXPECT_EQ(store->usage()->quotaBytes, 5'368'709'120);
    EXPECT_EQ(store->dashboardURL(), QUrl(server.address() + QStringLiteral("/dashboard")));

    // Copied now because the restarted store below is compared with it.
    const QString token = *store->token();
    // The same return a third time, now that the sign-in is complete: the count of exchanges must
    // stay at 1.
    QCoro::waitFor(store->finishConnect(callback));
    EXPECT_EQ(server.count(QStringLiteral("POST"), QStringLiteral("/connect/exchange")), 1) << "nor later";

    // A new store, as after a restart, finds the token and loads the account by itself.
    auto restarted = makeStore();
    ASSERT_TRUE(waitUntil([&] { return restarted->token().has_value(); })) << "read off the main thread";
    EXPECT_EQ(restarted->token(), token);
    // Looked at as soon as the token turns up, before the account request can have been answered.
    // Token and account are two separate steps, and code that sees a token must not assume a user.
    EXPECT_FALSE(restarted->isSignedIn()) << "a token alone is not an account";
    EXPECT_TRUE(waitUntil([&] { return restarted->isSignedIn() && restarted->recentUploads().size() == 5; }));
}

TEST_F(CloudStoreTest, SignInAnotherAccountEndsTheOlderToken)
{
    auto store = makeStore();
    signIn(*store);
    // A copy, because the store's own token is replaced by the second sign-in.
    const QString older = *store->token();
    const qint64 taras = server.addAccount(QStringLiteral("Taras Melnyk"), QStringLiteral("taras@example.com"));
    // Decides who the browser answers as, so it must be set before signIn calls browse().
    server.setBrowserAccount(taras);

    signIn(*store, true);
    EXPECT_EQ(opened.last().path(), QStringLiteral("/connect/switch"));
    // Switching accounts ends the earlier token on the server as well. Without that, a token
    // nobody holds any more would stay usable there.
    EXPECT_FALSE(server.isTokenLive(older));
    EXPECT_EQ(store->user()->name, QStringLiteral("Taras Melnyk"));
    EXPECT_EQ(keychain->read(server.address()), store->token());
}

TEST_F(CloudStoreTest, CreateAccountPageLeadsBackToSignIn)
{
    auto store = makeStore();
    // The added slash checks that paths are joined without doubling it: the page must be /register
    // and not //register.
    store->setServerURL(server.address() + QLatin1Char('/'));
    store->beginConnect(false, true);
    const QUrl page = opened.last();
    EXPECT_EQ(page.path(), QStringLiteral("/register"));
    // The connect page travels as one value inside the register page's query. Its own & and = have
    // to be escaped, or state would become a parameter of the outer page and be lost from next.
    const QUrl next(queryValue(page, "next"));
    EXPECT_EQ(next.path(), QStringLiteral("/connect"));
    EXPECT_EQ(queryValue(next, "state"), *store->pendingConnectState());
    // The browser takes the detour through the register page and still comes back with a return
    // that the waiting attempt accepts.
    QCoro::waitFor(store->finishConnect(browse()));
    EXPECT_TRUE(store->isSignedIn());

    // With both flags set the switch page wins.
    store->beginConnect(true, true);
    EXPECT_EQ(opened.last().path(), QStringLiteral("/connect/switch")) << "switching ignores the register wish";
}

TEST(CloudAddressTest, FormsAddressesAndQueries)
{
    // An address of nullopt means that make must refuse the server text.
    struct Case {
        QString server;
        QString path;
        std::optional<QString> address;
    };
    const Case cases[] = {
        {"https://c.example//", "/api/me", "https://c.example/api/me"},
        {"http://127.0.0.1:8787/", "/api/media?limit=5", "http://127.0.0.1:8787/api/media?limit=5"},
        {"https://c.example/base/", "/connect", "https://c.example/base/connect"},
        {"https://c.example/", "", "https://c.example"},
        {"http://cloud example", "/api/me", std::nullopt},
        {"c.example", "/api/me", std::nullopt},
        {"ftp://c.example", "/api/me", std::nullopt},
        {"", "/api/me", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto address = CloudAddress::make(c.server, c.path);
        // The address is turned into text only if there is one, so a refusal compares as nullopt
        // and is never dereferenced.
        EXPECT_EQ(address ? std::optional(address->toString()) : std::nullopt, c.address) << c.server.toStdString();
    }

    // An unescaped & would end the value after "laptop " and start another parameter, so
    // encodedQuery has to escape it for the device name to come back as one piece.
    const QString device = QStringLiteral("Олена's laptop & co = 1+1");
    QUrl page(QStringLiteral("https://c.example/connect"));
    page.setQuery(CloudAddress::encodedQuery({{"device", device}, {"state", "AB"}}));
    EXPECT_EQ(queryValue(page, "device"), device) << "one value, whatever it holds";
    EXPECT_EQ(queryValue(page, "state"), QStringLiteral("AB"));
}

TEST_F(CloudStoreTest, OnlyTheWaitingAttemptIsAccepted)
{
    auto store = makeStore();
    // Two attempts are begun, each with a browser return taken straight after it. The second
    // beginConnect replaces the pending state, so the first return now carries a state that no
    // longer matches.
    store->beginConnect(false, false);
    const QUrl first = browse();
    store->beginConnect(false, false);
    const QUrl second = browse();

    QCoro::waitFor(store->finishConnect(first));
    EXPECT_TRUE(store->pendingConnectState()) << "a stale return leaves the new attempt waiting";
    QCoro::waitFor(store->finishConnect(QUrl(QStringLiteral("pelmot://auth"))));
    EXPECT_TRUE(store->pendingConnectState()) << "a return without query is ignored";
    // Checked after both ignored returns: neither may reach the server, as an exchange would use
    // up a code.
    EXPECT_EQ(server.count(QStringLiteral("POST"), QStringLiteral("/connect/exchange")), 0);

    // The waiting attempt survived the two wrong returns and can still be finished.
    QCoro::waitFor(store->finishConnect(second));
    EXPECT_TRUE(store->isSignedIn());
}

TEST_F(CloudStoreTest, ReturnsThatEndTheAttemptWithoutExchange)
{
    auto store = makeStore();
    // From here the browser's return carries an error in place of a code.
    server.setBrowserDeclines(true);
    store->beginConnect(false, false);
    QCoro::waitFor(store->finishConnect(browse()));
    EXPECT_FALSE(store->pendingConnectState()) << "a return with \"error\" ends the attempt";
    // A declined sign-in is the user's own choice, so the attempt ends without an error to show.
    EXPECT_FALSE(store->connectError());

    store->beginConnect(false, false);
    // Built by hand to have the right state with nothing after "code=". The state matches, so it
    // is the empty code that ends the attempt.
    QUrl empty(QStringLiteral("pelmot://auth"));
    empty.setQuery(QStringLiteral("state=") + *store->pendingConnectState() + QStringLiteral("&code="));
    QCoro::waitFor(store->finishConnect(empty));
    EXPECT_FALSE(store->pendingConnectState()) << "an empty code ends the attempt";

    server.setBrowserDeclines(false);
    // A limit of 50 ms against a wait of 120 ms puts the return well past it. The return itself is
    // fetched before the wait, so the delay lies wholly on the store's side.
    auto hurried = makeStore(50ms);
    hurried->beginConnect(false, false);
    const QUrl late = browse();
    QTest::qWait(120);
    QCoro::waitFor(hurried->finishConnect(late));
    EXPECT_FALSE(hurried->pendingConnectState()) << "a return after the time limit ends the attempt";
    EXPECT_FALSE(hurried->isSignedIn());
    // One count covers the three endings above: declined, empty code and too late.
    EXPECT_EQ(server.count(QStringLiteral("POST"), QStringLiteral("/connect/exchange")), 0);
}

TEST_F(CloudStoreTest, ExchangeFailuresBecomeTheSignInError)
{
    // One scripted answer to the exchange and the text the user must see for it. times says how
    // many requests the script holds for, and -1 keeps it in place for good.
    struct Case {
        const char* what;
        CloudTestServer::Script script;
        QString error;
        int times = 1;
    };
    // A plain 401 gets the app's own text and its body is ignored, while a 403 shows the server's
    // text unchanged, markup included. The 5 s delay outlasts the fixture's 3 s deadline, and 100
    // << 10 = 102,400 bytes exceed its reply limit of 64 << 10 = 65,536.
    const Case cases[] = {
        {"two-factor", {.status = 401, .body = R"({"twoFactorRequired":true})"},
         CloudError::twoFactorRequired().errorDescription()},
        {"401", {.status = 401, .body = R"({"error":"ignored"})"}, CloudError::unauthorized().errorDescription()},
        {"server text, shown as sent", {.status = 403, .body = R"({"error":"<i>Plan</i> limit"})"},
         QStringLiteral("<i>Plan</i> limit")},
        {"no text", {.status = 502, .body = "Bad Gateway"}, L("Server error %d.", 502)},
        {"answer that does not decode", {.status = 200, .body = R"({"user":{}})"},
         L("The data couldn’t be read because it isn’t in the correct format.")},
        {"no answer in time", {.delay = std::chrono::seconds(5)},
         L("Can’t reach Pelmot Cloud at %@. Is the server running?", server.address())},
        {"answer far too large", {.status = 200, .body = QByteArray(100 << 10, ' ')}, L("The server’s answer is too large.")},
        // Last: it drops every later exchange too.
        {"connection dropped", {.drop = true}, L("Can’t reach Pelmot Cloud at %@. Is the server running?", server.address()),
         -1},
    };
    // One store goes through all cases, so each round also shows that a failed attempt leaves the
    // store able to begin the next.
    auto store = makeStore();
    for (const Case& c : cases) {
        server.script(QStringLiteral("POST"), QStringLiteral("/connect/exchange"), c.script, c.times);
        store->beginConnect(false, false);
        QCoro::waitFor(store->finishConnect(browse()));
        EXPECT_EQ(store->connectError(), c.error) << c.what;
        // A failed exchange must leave no token behind, in memory or in the keychain, or the next
        // run would start with it.
        EXPECT_FALSE(store->token()) << c.what;
        EXPECT_FALSE(keychain->read(server.address())) << c.what;
    }
}

TEST_F(CloudStoreTest, ServerSwitchDuringExchangeDropsTheToken)
{
    auto store = makeStore();
    // Holds the answer back for 300 ms so that both address changes below fall while the exchange
    // is under way.
    server.script(QStringLiteral("POST"), QStringLiteral("/connect/exchange"), {.delay = 300ms});
    store->beginConnect(false, false);
    auto exchange = store->finishConnect(browse());
    // The request has to be at the server first. Changing the address earlier would test an
    // exchange that was never sent.
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("POST"), QStringLiteral("/connect/exchange")) == 1; }));
    const QString elsewhere = QStringLiteral("https://elsewhere.example");
    // Leaves and comes back at once. When the answer arrives the address is the same as when it
    // was asked for, so comparing addresses isn't enough: the store has to know that it left in
    // between.
    store->setServerURL(elsewhere);
    store->setServerURL(server.address());
    QCoro::waitFor(exchange);
    EXPECT_FALSE(store->token()) << "leaving the server, even to come back, drops its answer";
    EXPECT_FALSE(store->isSignedIn());
    EXPECT_FALSE(store->connectError());
    // The late token may be filed under neither address.
    EXPECT_FALSE(keychain->read(server.address()));
    EXPECT_FALSE(keychain->read(elsewhere));
}

TEST_F(CloudStoreTest, RejectedTokenSignsOutUnlessTwoFactorIsAsked)
{
    auto store = makeStore();
    signIn(*store);

    // A 401 that asks for two-factor doesn't mean the token is dead, so refresh must keep the
    // sign-in and the stored token.
    server.script(QStringLiteral("GET"), QStringLiteral("/api/me"),
                  {.status = 401, .body = R"({"twoFactorRequired":true})"});
    QCoro::waitFor(store->refresh());
    EXPECT_TRUE(store->isSignedIn());
    EXPECT_TRUE(keychain->read(server.address()));
    EXPECT_FALSE(store->signedOutNotice());

    server.script(QStringLiteral("GET"), QStringLiteral("/api/me"), {.status = 500, .body = {}});
    QCoro::waitFor(store->refresh());
    EXPECT_TRUE(store->isSignedIn()) << "a server error changes nothing";
    EXPECT_EQ(store->recentUploads().size(), 5);

    // A 401 without that mark does mean it. Token, user, usage, uploads and the keychain entry go
    // together, and a notice tells the user why.
    server.script(QStringLiteral("GET"), QStringLiteral("/api/me"), {.status = 401, .body = {}});
    QCoro::waitFor(store->refresh());
    EXPECT_FALSE(store->isSignedIn());
    EXPECT_FALSE(store->token());
    EXPECT_FALSE(store->usage());
    EXPECT_TRUE(store->recentUploads().isEmpty());
    EXPECT_FALSE(keychain->read(server.address()));
    EXPECT_EQ(store->signedOutNotice(), L("You were signed out. Sign in again."));
    EXPECT_TRUE(store->dashboardURL()) << "the web links stay";

    // Counted just before the call, so the comparison covers this one refresh and not the requests
    // made earlier.
    const int sent = server.requests().size();
    QCoro::waitFor(store->refreshRecent());
    EXPECT_EQ(server.requests().size(), sent) << "without a token nothing is sent";
}

TEST_F(CloudStoreTest, AnAccountAnswerForASignInThatEndedMeanwhileChangesNothing)
{
    const qint64 taras = server.addAccount(QStringLiteral("Taras Melnyk"), QStringLiteral("taras@example.com"));
    // Olena's account as JSON, prepared in advance. The late answer is then a complete and valid
    // 200 for her, and what must make the store drop it is that her sign-in has ended.
    const QByteArray olenasAccount = QJsonDocument(QJsonObject{{QStringLiteral("user"), server.account(olena).user},
                                                               {QStringLiteral("usage"), server.account(olena).usage}})
                                         .toJson(QJsonDocument::Compact);
    // meanwhile is run while an account request is still waiting for its answer. The other two
    // fields are what the store must show afterwards, with nullopt for nobody signed in or no
    // notice.
    struct Case {
        const char* what;
        std::function<void(CloudStore&)> meanwhile;
        std::optional<QString> userAfter;
        std::optional<QString> notice;
    };
    const Case cases[] = {
        // After an upload the account is asked for a moment before the thumbnail goes out.
        {"a follow-up's 401",
         [&](CloudStore& store) {
             // signIn waited for five uploads, so first() has an item to take.
             const CloudMedia item = store.recentUploads().first();
             server.script(QStringLiteral("POST"), QStringLiteral("/api/media/%1/thumbnail").arg(item.id), {.status = 401});
             QCoro::waitFor(CloudFollowUps::setThumbnail(store, "jpeg", item));
         },
         std::nullopt, L("You were signed out. Sign in again.")},
        {"a sign-out", [](CloudStore& store) { QCoro::waitFor(store.signOut()); }, std::nullopt, std::nullopt},
        {"another account",
         [&](CloudStore& store) {
             // The browser's account changes before beginConnect, so the return that browse()
             // fetches belongs to Taras.
             server.setBrowserAccount(taras);
             store.beginConnect(true, false);
             QCoro::waitFor(store.finishConnect(browse()));
         },
         QStringLiteral("Taras Melnyk"), std::nullopt},
    };
    for (const Case& c : cases) {
        auto store = makeStore();
        // Set anew in each round, because a round may leave the browser signed in as Taras.
        server.setBrowserAccount(olena);
        signIn(*store);
        // The sign-in has already asked for the account, and the server's count runs on over all
        // rounds. The wait below therefore looks for more than this number, not for a fixed one.
        const int asked = server.count(QStringLiteral("GET"), QStringLiteral("/api/me"));
        // The 400 ms delay leaves room for the change in meanwhile, so Olena's data comes in after
        // her sign-in is gone.
        server.script(QStringLiteral("GET"), QStringLiteral("/api/me"), {.status = 200, .body = olenasAccount, .delay = 400ms});
        auto refreshing = store->refresh();
        ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("GET"), QStringLiteral("/api/me")) > asked; }));
        c.meanwhile(*store);
        QCoro::waitFor(refreshing);
        // What the change itself started settles too.
        QTest::qWait(200);
        // After a switch the name must still be Taras's. If the late answer were applied, Olena's
        // account would be shown beside his token.
        EXPECT_EQ(store->user() ? std::optional(store->user()->name) : std::nullopt, c.userAfter) << c.what;
        EXPECT_EQ(store->signedOutNotice(), c.notice) << c.what;
        // With nobody signed in, the late answer must not bring back the usage or the list either.
        if (!c.userAfter) {
            EXPECT_FALSE(store->usage()) << c.what;
            EXPECT_TRUE(store->recentUploads().isEmpty()) << c.what;
        }
    }
}

TEST_F(CloudStoreTest, LateRejectionOfAnOlderSignInChangesNothing)
{
    auto store = makeStore();
    signIn(*store);
    const QString older = *store->token();
    signIn(*store);
    // A rejection names the token and the server it was for, and counts only if both are the
    // current ones. Here the token is from before the second sign-in; otherwise a slow 401 for it
    // would end a sign-in that works.
    store->tokenWasRejected(older, server.address());
    EXPECT_TRUE(store->isSignedIn());
    // The token is right this time, but the address has an extra slash, and addresses are compared
    // as text.
    store->tokenWasRejected(store->token(), server.address() + QLatin1Char('/'));
    EXPECT_TRUE(store->isSignedIn()) << "another server's rejection";
}

TEST_F(CloudStoreTest, SignOutForgetsTheTokenEvenWithoutTheServer)
{
    auto store = makeStore();
    signIn(*store);
    const QString token = *store->token();
    QCoro::waitFor(store->signOut());
    // With the server reachable, signing out ends the token there as well as here.
    EXPECT_FALSE(server.isTokenLive(token));
    EXPECT_FALSE(store->isSignedIn());
    EXPECT_FALSE(store->token());
    EXPECT_TRUE(store->recentUploads().isEmpty());
    EXPECT_FALSE(keychain->read(server.address()));

    signIn(*store);
    // Drops each logout request from here on, as if the server could not be spoken to.
    server.script(QStringLiteral("POST"), QStringLiteral("/api/auth/logout"), {.drop = true}, -1);
    const QString unended = *store->token();
    QCoro::waitFor(store->signOut());
    EXPECT_TRUE(server.isTokenLive(unended)) << "the server never heard of it";
    EXPECT_FALSE(store->isSignedIn());
    EXPECT_FALSE(keychain->read(server.address()));
    // The notice is for being signed out by the server. After the user's own sign-out there is
    // none, even if the server could not be told.
    EXPECT_FALSE(store->signedOutNotice());
}

TEST_F(CloudStoreTest, AccountLinksMustBeOnTheServerHost)
{
    // Set before the sign-in because the links come with the account answer. All three point to
    // hosts other than the server's, and no dashboard link is given.
    server.meLinks() = {
        {QStringLiteral("accountUrl"), QStringLiteral("https://other.example/account")},
        {QStringLiteral("planUrl"), QStringLiteral("http://plans.example/plan")},
        {QStringLiteral("shareBaseUrl"), QStringLiteral("https://share.example/s")},
    };
    auto store = makeStore();
    store->setServerURL(server.address() + QLatin1Char('/'));
    signIn(*store);
    EXPECT_EQ(store->dashboardURL(), QUrl(server.address())) << "no dashboard link: the server itself";
    // The account and plan links are on foreign hosts, so the server's own /account and /advanced
    // take their place.
    EXPECT_EQ(store->accountURL(), QUrl(server.address() + QStringLiteral("/account")));
    EXPECT_EQ(store->planURL(), QUrl(server.address() + QStringLiteral("/advanced")));
    EXPECT_EQ(store->shareBaseURL(), QStringLiteral("https://share.example/s")) << "kept as sent";
    // A link is accepted on the share base's host or on the server's own. The scheme counts too:
    // the http form of the same share link is refused below.
    EXPECT_TRUE(store->isTrustedLink(QUrl(QStringLiteral("https://share.example/s/abc"))));
    EXPECT_TRUE(store->isTrustedLink(QUrl(server.address() + QStringLiteral("/s/abc"))));
    EXPECT_FALSE(store->isTrustedLink(QUrl(QStringLiteral("http://share.example/s/abc"))));
    EXPECT_FALSE(store->isTrustedLink(QUrl(QStringLiteral("https://other.example/"))));
    EXPECT_EQ(opened.last().toString().indexOf(QStringLiteral("//connect")), -1)
        << "a trailing \"/\" of the server never doubles before a path";
}

TEST_F(CloudStoreTest, AddressesThatCannotCarryTheSignIn)
{
    struct Case {
        QString server;
        QString error;
    };
    // An address where nobody listens, used at the end for a server that is down.
    const QString closed = test::closedAddress();
    const Case cases[] = {
        {QStringLiteral("http://cloud example"), L("Invalid server URL.")},
        {QStringLiteral("http://cloud.example"),
         L("Pelmot Cloud at %@ isn’t a secure address. Use an https address.", QStringLiteral("http://cloud.example"))},
    };
    auto store = makeStore();
    for (const Case& c : cases) {
        store->setServerURL(c.server);
        // Emptied in each round so that the check below speaks of this address alone.
        opened.clear();
        store->beginConnect(false, false);
        // These addresses are refused before a page is opened, and no attempt may stay pending.
        // The first isn't a valid URL; the second is, but plain http to a named host may not carry
        // a sign-in.
        EXPECT_TRUE(opened.isEmpty()) << c.server.toStdString();
        EXPECT_FALSE(store->pendingConnectState());
        EXPECT_EQ(store->connectError(), c.error) << c.server.toStdString();
    }

    // An unreachable server names itself in the error.
    store->setServerURL(closed + QLatin1Char('/'));
    store->beginConnect(false, false);
    // The closed address has no page for the test server to answer, so the return is put together
    // here with the store's real state and a made-up code. That gets it past the state check and
    // on to the exchange, which then can't connect.
    QUrl callback(QStringLiteral("pelmot://auth"));
    callback.setQuery(QStringLiteral("state=") + *store->pendingConnectState() + QStringLiteral("&code=abc"));
    QCoro::waitFor(store->finishConnect(callback));
    EXPECT_EQ(store->connectError(), L("Can’t reach Pelmot Cloud at %@. Is the server running?", closed + QLatin1Char('/')));
}

TEST_F(CloudStoreTest, WithoutSecretServiceTheSignInLastsForThisRunOnly)
{
    // A keychain that keeps nothing. It is declared before the store, which holds a bare pointer
    // to it.
    auto nowhere = platform::Keychain::unavailable();
    auto store = makeStore(10min, nowhere.get());
    signIn(*store);
    // Not being able to keep the token is no sign-in error. The store works on, and
    // isSignInRemembered is the way to tell that it won't last.
    EXPECT_FALSE(store->connectError());
    EXPECT_FALSE(store->isSignInRemembered());
    ASSERT_TRUE(store->token());
    EXPECT_TRUE(server.isTokenLive(*store->token()));
    // The test's home and its XDG folders sit side by side.
    for (const QString& root : {folder.path(), QFileInfo(QDir::homePath()).absolutePath()}) {
        // Searches all files below each root, hidden ones too, because a token written out as a
        // fallback could lie in a hidden settings folder. Files that can't be opened are passed
        // over.
        QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly)) {
                EXPECT_FALSE(file.readAll().contains(store->token()->toUtf8())) << "on disk: " << qPrintable(file.fileName());
            }
        }
    }
    EXPECT_FALSE(makeStore(10min, nowhere.get())->token()) << "a restart starts signed out";
}

namespace {
// The desktop's keyring that stops taking new items, as when it is locked or quits mid-run.
class RefusingKeychain : public platform::Keychain {
public:
    // Keeps a reference and owns nothing, so the wrapped keychain must outlive this one.
    explicit RefusingKeychain(platform::Keychain& kept) : m_kept(kept) {}
    // Set in the middle of a test: saves go through while it is false and fail from then on, so an
    // earlier token can already be kept.
    bool refuses = false;
    std::optional<QString> read(const QString& account) override { return m_kept.read(account); }
    std::expected<void, platform::KeychainError> save(const QString& secret, const QString& account) override
    {
        if (refuses)
            return std::unexpected(platform::KeychainError{QStringLiteral("locked")});
        return m_kept.save(secret, account);
    }
    // Still passed on while saves are refused. That lets the store clear out an old entry it could
    // not overwrite.
    void remove(const QString& account) override { m_kept.remove(account); }

private:
    platform::Keychain& m_kept;
};
} // namespace

TEST_F(CloudStoreTest, TheKeyringIsReadWithoutHoldingUpTheStart)
{
    // Put in the keychain before the store is made, as if left by an earlier run.
    keychain->save(server.issueToken(olena), server.address());
    HeldBackKeychain keys(*keychain, HeldBackKeychain::Holds::reads);
    auto store = makeStore(10min, &keys);
    EXPECT_FALSE(store->token()) << "made before the keyring answered";
    // Lets one held read through. The store then goes from token to account by itself.
    keys.answer.release();
    EXPECT_TRUE(waitUntil([&] { return store->isSignedIn(); }));

    // A sign-in while the keyring is still silent is newer than what the keyring kept.
    auto restarted = makeStore(10min, &keys);
    // The second store's read is still held back, and this sign-in overtakes it.
    signIn(*restarted);
    const QString signedIn = *restarted->token();
    keys.answer.release();
    // One answer for the first store and one for this. Waiting for the second makes sure the old
    // value has really been read, and processEvents then gives a result queued for the main thread
    // its chance to do harm before the token is checked.
    ASSERT_TRUE(waitUntil([&] { return keys.answered == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(restarted->token(), signedIn);
}

TEST_F(CloudStoreTest, ASecondSignInTheKeyringRefusesHoldsOnlyTheNewAccount)
{
    RefusingKeychain keys(*keychain);
    auto store = makeStore(10min, &keys);
    signIn(*store);
    const QString older = *store->token();
    EXPECT_TRUE(store->isSignInRemembered());

    // From here the new token can't be kept, while the first account's token is still in the
    // keychain.
    keys.refuses = true;
    server.setBrowserAccount(server.addAccount(QStringLiteral("Taras Melnyk"), QStringLiteral("taras@example.com")));
    store->beginConnect(true, false);
    QCoro::waitFor(store->finishConnect(browse()));
    EXPECT_EQ(store->user()->name, QStringLiteral("Taras Melnyk"));
    EXPECT_FALSE(server.isTokenLive(older));
    ASSERT_TRUE(store->token());
    EXPECT_TRUE(server.isTokenLive(*store->token())) << "the live token is the one held";
    EXPECT_FALSE(store->isSignInRemembered());
    // A refused save must also remove the earlier entry. Left there, the next run would read a
    // token that the switch has already ended on the server.
    EXPECT_FALSE(keychain->read(server.address())) << "the ended token is not left for the next run";
}

TEST_F(CloudStoreTest, ServerAddressChoiceAndChanges)
{
    auto store = makeStore();
    signIn(*store);
    // Attached after the sign-in, so the counts below hold only what the address changes cause.
    QSignalSpy serverSpy(store.get(), &CloudStore::serverURLChanged);
    QSignalSpy user(store.get(), &CloudStore::userChanged);
    const QString address = store->serverURL();

    store->setServerURL(address);
    EXPECT_EQ(serverSpy.size(), 0);
    EXPECT_EQ(user.size(), 0) << "the same text again clears nothing";
    EXPECT_TRUE(store->isSignedIn());

    // Leaves an attempt waiting so that the address change has one to forget.
    store->beginConnect(false, false);
    store->setServerURL(address + QLatin1Char('/'));
    EXPECT_EQ(serverSpy.size(), 1);
    EXPECT_FALSE(store->isSignedIn()) << "a trailing \"/\" is another server";
    EXPECT_FALSE(store->token());
    EXPECT_FALSE(store->pendingConnectState()) << "a sign-in in progress is forgotten";
    // The text is stored exactly as given, slash included, and it is also the name under which the
    // token is looked up.
    EXPECT_EQ(defaults.string(QString::fromLatin1(CloudServer::serverKey)), address + QLatin1Char('/'));

    // Leaving a server keeps its token in the keychain. On coming back it is there as soon as the
    // call returns, unlike at the start, where the read is waited for; the account still has to
    // load.
    store->setServerURL(address);
    EXPECT_TRUE(store->token()) << "the token of the previous address is found again";
    EXPECT_TRUE(waitUntil([&] { return store->isSignedIn(); }));
}

TEST(CloudServerTest, StartingAddress)
{
    // stored and moved are put in the defaults beforehand, with nullopt for a key that isn't
    // there. The two After fields are what initial must leave behind, since it may write as well
    // as choose.
    struct Case {
        const char* what;
        std::optional<QString> stored;
        std::optional<bool> moved;
        bool installedRun;
        QString chosen;
        std::optional<QString> storedAfter;
        std::optional<bool> movedAfter;
    };
    const QString production = CloudServer::production();
    const QString development = CloudServer::development();
    // An installed run replaces a stored development address by the production one once, and sets
    // the moved flag. With the flag set, development is taken as a deliberate choice and stays.
    // When nothing is stored, the chosen address isn't written either.
    const Case cases[] = {
        {"installed, nothing stored", {}, {}, true, production, {}, {}},
        {"installed, own choice", QStringLiteral("https://mine.example"), {}, true, QStringLiteral("https://mine.example"),
         QStringLiteral("https://mine.example"), {}},
        {"installed after a development run", development, {}, true, production, production, true},
        {"installed, development chosen after the move", development, true, true, development, development, true},
        {"development, nothing stored", {}, {}, false, development, {}, {}},
        {"development, stored", QStringLiteral("https://x.example"), {}, false, QStringLiteral("https://x.example"),
         QStringLiteral("https://x.example"), {}},
    };
    for (const Case& c : cases) {
        // A fresh folder in each round, so that a flag or address written by one case can't reach
        // the next.
        QTemporaryDir folder;
        platform::Defaults defaults(folder.filePath(QStringLiteral("defaults.json")));
        if (c.stored)
            defaults.set(QString::fromLatin1(CloudServer::serverKey), *c.stored);
        if (c.moved)
            defaults.set(QString::fromLatin1(CloudServer::movedToProductionKey), *c.moved);
        // Comes before the checks on the defaults, because this call is what changes them.
        EXPECT_EQ(CloudServer::initial(defaults, c.installedRun), c.chosen) << c.what;
        EXPECT_EQ(defaults.string(QString::fromLatin1(CloudServer::serverKey)), c.storedAfter) << c.what;
        EXPECT_EQ(defaults.boolean(QString::fromLatin1(CloudServer::movedToProductionKey)), c.movedAfter) << c.what;
    }
    EXPECT_TRUE(production.startsWith(QLatin1String("https://")));
    EXPECT_TRUE(development.endsWith(QLatin1String(":8787")));
}
