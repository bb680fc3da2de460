// ctest-labels: net
#include "Quillmark/Onboarding/Updater.h"

#include "Localization/L10n.h"
#include "Quillmark/Onboarding/UpdateArchive.h"
#include "support/UpdateFixture.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace pelmot;
using test::ArchiveEntry;
using State = Updater::State;

namespace {
// Runs an Updater against a local server and compares the state it ends in, its failure message
// and the files it leaves behind. A test first sets what the server answers, with publish for a
// whole release or serve for a single path, then makes an updater and passes it to check. The
// limits, the install folder, the stored defaults and the counters belong to the fixture, so
// limits are changed before makeUpdater. The changes counter moves when an update becomes ready or
// stops being ready, and stays at 0 through checks that fail or find nothing.
class UpdaterTest : public test::UpdateFixture {
protected:
    void SetUp() override
    {
        // The base goes first, since it prepares the server and folders. English is then fixed
        // because failure messages are compared with literal English text.
        UpdateFixture::SetUp();
        L10n::setLanguage(AppLanguage::en);
    }
};
} // namespace

// A 404 counts as up to date whoever asked, while a 500 depends on the asker: a user is shown the
// failure, a timer check falls back to idle.
TEST_F(UpdaterTest, FeedAnswersThatOfferNothingNewerOrCannotBeRead)
{
    // The rows with a release carry the installed build or one below it. With the running build
    // equal to installedBuild, neither is greater, so both end as up to date.
    const struct {
        const char* what;
        int status;
        QByteArray body;
        bool userInitiated;
        State expected;
    } cases[] = {
        {"nothing published", 404, "<html>404</html>", true, State::upToDate},
        {"nothing published, automatic", 404, {}, false, State::upToDate},
        {"the running build", 200, UpdateRelease{"1.0", installedBuild, "", {}, {}, {}, "ab", "https://x/a", {}}.encode(), true, State::upToDate},
        {"an older build", 200, UpdateRelease{"0.9", installedBuild - 1, "", {}, {}, {}, "ab", "https://x/a", {}}.encode(), true, State::upToDate},
        {"an error page", 500, "<html>Internal Server Error</html>", true, State::failed},
        {"an error page, automatic", 500, "<html>Internal Server Error</html>", false, State::idle},
    };
    for (const auto& c : cases) {
        // Each row replaces the answer at the same path and takes a new updater, so no state
        // carries over from the row before.
        server.serve(QStringLiteral("/latest.json"), {c.status, c.body});
        auto updater = makeUpdater();
        check(*updater, c.userInitiated);
        EXPECT_EQ(updater->state(), c.expected) << c.what;
        // The time of the check is recorded for failed checks too, not just for those that got an
        // answer.
        EXPECT_TRUE(updater->lastCheck().has_value()) << c.what;
    }
    EXPECT_EQ(changes, 0);
}

// The exact message matters here: a connection that merely failed would also end in the failed
// state, but with the text about an unreachable server.
TEST_F(UpdaterTest, AFeedOverPlainHttpToAnotherHostIsRefusedWithoutARequest)
{
    auto updater = makeUpdater(QUrl(QStringLiteral("http://updates.example.org/latest.json")));
    check(*updater);
    EXPECT_EQ(updater->state(), State::failed);
    EXPECT_EQ(updater->failureMessage(), QStringLiteral("The update feed must use HTTPS."));
}

// Follows one release through three checks: the first downloads it, the timer check does nothing,
// and the last asks again but keeps the unpacked copy.
TEST_F(UpdaterTest, ASignedNewerBuildBecomesReadyAndALaterCheckReusesTheVerifiedCopy)
{
    const UpdateRelease release = publish(7);
    auto updater = makeUpdater();
    check(*updater);
    ASSERT_EQ(updater->state(), State::ready) << qPrintable(updater->failureMessage());
    EXPECT_EQ(updater->readyRelease(), release);
    EXPECT_EQ(updater->readyVersion(), QStringLiteral("2.0"));
    EXPECT_EQ(changes, 1);
    // The copy is looked up by release and comes back empty when there is none that passes, so it
    // is asserted before its path is used.
    const auto copy = updater->unpackedApp(release);
    ASSERT_TRUE(copy.has_value());
    // Unpacking has to restore the executable permission, or the new program could not be started.
    EXPECT_TRUE(QFileInfo(*copy + QStringLiteral("/bin/pelmot")).isExecutable());
    // Only the build folder remains: the signed archive and its signature beside the copy.
    EXPECT_EQ(updateFiles(), QStringList{QStringLiteral("7")});

    // A timer check leaves a ready update alone.
    const auto firstCheck = updater->lastCheck();
    // An unchanged time shows that the timer check ended before it recorded anything.
    check(*updater, false);
    EXPECT_EQ(updater->lastCheck(), firstCheck);

    // Leaving ready for the check and coming back are both announced.
    check(*updater);
    EXPECT_EQ(updater->state(), State::ready);
    // Still one request after two checks by the user: the second found the copy for build 7 intact
    // and did not fetch the archive again.
    EXPECT_EQ(server.requests(QStringLiteral("/Pelmot-7.archive")), 1);
    EXPECT_EQ(changes, 3);
}

// A copy on disk is verified anew at each check by the user, so one changed byte costs a second
// download. A newer build then replaces the older folder.
TEST_F(UpdaterTest, ATamperedCopyIsDownloadedAgainAndASupersededBuildIsCleared)
{
    publish(7);
    auto updater = makeUpdater();
    check(*updater);
    ASSERT_EQ(updater->state(), State::ready);
    QFile notes(*updater->unpackedApp(*updater->readyRelease()) + QStringLiteral("/share/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::Append));
    notes.write("!");
    // Closing flushes the buffered byte to disk; without it the next check could still read the
    // unchanged file.
    notes.close();

    check(*updater);
    EXPECT_EQ(updater->state(), State::ready);
    EXPECT_EQ(server.requests(QStringLiteral("/Pelmot-7.archive")), 2);

    publish(8);
    check(*updater);
    // Both releases call themselves 2.0, so only the build number tells that 8 has taken the place
    // of 7.
    EXPECT_EQ(updater->readyVersion(), QStringLiteral("2.0"));
    EXPECT_EQ(updater->readyRelease()->build, 8);
    EXPECT_EQ(updateFiles(), QStringList{QStringLiteral("8")});
}

// Each row spoils one thing in an otherwise good release, so the message shows which test refused
// it. The files are looked at after every row, as a refused download must not stay on disk.
TEST_F(UpdaterTest, AnUntrustworthyDownloadIsRefusedAndLeavesNoFiles)
{
    test::SigningKey stranger;
    const QString unsigned_ = QStringLiteral("The update isn’t signed by the Pelmot developer and was deleted.");
    // Adds one entry to a complete set for build 7, which leaves that entry as the sole reason for
    // a refusal.
    auto withEntry = [this](ArchiveEntry extra) {
        auto entries = test::installEntries(7, markerPath(), QStringLiteral("new"));
        entries.push_back(std::move(extra));
        return entries;
    };
    // The entries go into the archive and tamper edits the release that describes it; an empty
    // tamper leaves the release as made. In the row with another build, the archive holds 9 while
    // the feed announces 7, and this gets the same message as a bad signature.
    const struct {
        const char* what;
        std::vector<ArchiveEntry> entries;
        std::function<void(UpdateRelease&)> tamper;
        QString message;
    } cases[] = {
        {"checksum of other bytes", test::installEntries(7, markerPath(), QStringLiteral("new")),
         [](UpdateRelease& r) { r.sha256 = QString(64, u'0'); },
         QStringLiteral("The downloaded update is damaged (checksum mismatch).")},
        {"signed by another key", test::installEntries(7, markerPath(), QStringLiteral("new")),
         [&](UpdateRelease& r) { r.signature = QString::fromLatin1(stranger.sign("anything").toBase64()); }, unsigned_},
        {"no signature", test::installEntries(7, markerPath(), QStringLiteral("new")),
         [](UpdateRelease& r) { r.signature.reset(); }, unsigned_},
        {"another build inside", test::installEntries(9, markerPath(), QStringLiteral("new")), {}, unsigned_},
        {"unsafe entry", withEntry({QStringLiteral("Pelmot/../../evil"), ArchiveEntry::Kind::file, "x"}), {},
         QStringLiteral("The update holds an unsafe entry: Pelmot/../../evil")},
        {"no install folder", {{QStringLiteral("Other/BUILD"), ArchiveEntry::Kind::file, "7"}}, {},
         QStringLiteral("The update doesn’t contain Pelmot.")},
        {"plain http download", test::installEntries(7, markerPath(), QStringLiteral("new")),
         [](UpdateRelease& r) { r.url = QStringLiteral("http://updates.example.org/Pelmot-7.archive"); },
         QStringLiteral("Bad update URL.")},
        {"archive missing on the server", test::installEntries(7, markerPath(), QStringLiteral("new")),
         [this](UpdateRelease& r) { r.url = server.url(QStringLiteral("/gone.archive")).toString(); },
         QStringLiteral("The update server answered with status 404.")},
    };
    for (const auto& c : cases) {
        publish(7, c.entries, c.tamper);
        auto updater = makeUpdater();
        check(*updater);
        EXPECT_EQ(updater->state(), State::failed) << c.what;
        EXPECT_EQ(updater->failureMessage(), c.message) << c.what;
        EXPECT_EQ(updateFiles(), QStringList()) << c.what;
    }
    // None of the rows passed through ready on its way to failure, so nothing was announced.
    EXPECT_EQ(changes, 0);
}

// Covers the two ways of being too slow, an answer that is too large and a redirect to plain http.
// A user's check reports each of them.
TEST_F(UpdaterTest, AFeedThatStallsTricklesOrOverflowsEndsTheCheck)
{
    const QString tooSlow = QStringLiteral("Can’t reach the update server.");
    const QByteArray release = UpdateRelease{"2.0", 7, "", {}, {}, {}, "ab", "https://x/a", {}}.encode();
    using Response = test::UpdateFeedServer::Response;
    // The endless row sends 200 bytes every 50 ms, about 4000 a second, so its 1 MiB would take
    // over four minutes. A limit on speed alone would let that pass; the deadline for the whole
    // reply ends it.
    const struct {
        const char* what;
        Response response;
        QString message;
    } cases[] = {
        {"never answers", {.stall = true}, tooSlow},
        {"one byte at a time", {.body = release, .trickle = std::chrono::milliseconds(100)}, tooSlow},
        // Fast enough for every span, but without end.
        {"steady but endless", {.body = QByteArray(1 << 20, ' '), .trickle = std::chrono::milliseconds(50), .trickleBytes = 200}, tooSlow},
        {"larger than any feed", {.body = QByteArray(5 << 20, ' ')}, QStringLiteral("The server’s answer is too large.")},
        {"sent on over plain http", {.status = 302, .location = "http://updates.example.org/latest.json"},
         QStringLiteral("The server sent the request on to an address that isn’t allowed.")},
    };
    for (const auto& c : cases) {
        server.serve(QStringLiteral("/latest.json"), c.response);
        auto updater = makeUpdater();
        check(*updater);
        EXPECT_EQ(updater->state(), State::failed) << c.what;
        EXPECT_EQ(updater->failureMessage(), c.message) << c.what;
        // An hourly check that meets the same server goes back to idle, ready for the next one.
        check(*updater, false);
        EXPECT_EQ(updater->state(), State::idle) << c.what;
    }
}

TEST_F(UpdaterTest, AFeedThatNeverAnswersIsNamedUnreachableInTheInterfaceLanguage)
{
    server.serve(QStringLiteral("/latest.json"), {.stall = true});
    const struct {
        AppLanguage language;
        QString message;
    } cases[] = {
        {AppLanguage::en, QStringLiteral("Can’t reach the update server.")},
        {AppLanguage::uk, QStringLiteral("Не вдається з’єднатися із сервером оновлень.")},
    };
    for (const auto& c : cases) {
        // The language is set before the check, so the message is made in it. The silent answer
        // served above is used by both rows.
        L10n::setLanguage(c.language);
        auto updater = makeUpdater();
        check(*updater);
        EXPECT_EQ(updater->failureMessage(), c.message);
    }
}

// Qt sends at most six requests to one server at a time; a check that gave up and left its
// connection open would hold one of them for good.
TEST_F(UpdaterTest, EveryCheckOfASilentFeedReachesTheServerAndClosesItsConnection)
{
    // Every check here ends by timing out, so a short window keeps ten of them in a row quick.
    feedLimits.rateWindow = std::chrono::milliseconds(200);
    server.serve(QStringLiteral("/latest.json"), {.stall = true});
    auto updater = makeUpdater();
    // Ten is more than the six requests Qt allows at once. Were connections left open, the seventh
    // check would wait in Qt's queue and the count would stay at 6.
    for (int i = 1; i <= 10; ++i) {
        check(*updater);
        EXPECT_EQ(server.requests(QStringLiteral("/latest.json")), i);
    }
    // The server learns of a closed connection through the event loop, so the count is waited for.
    EXPECT_TRUE(test::waitUntil([&] { return server.openConnections() == 0; }));
}

TEST_F(UpdaterTest, ARedirectOnThisMachineIsFollowed)
{
    publish(7);
    server.serve(QStringLiteral("/moved.json"), {.status = 301, .location = server.url(QStringLiteral("/latest.json")).toEncoded()});
    // The updater is given the old address; ready proves that the redirect was followed and the
    // archive it led to was downloaded.
    auto updater = makeUpdater(server.url(QStringLiteral("/moved.json")));
    check(*updater);
    EXPECT_EQ(updater->state(), State::ready) << qPrintable(updater->failureMessage());
}

// The feed itself is good in each row; the faults begin with the archive, when there may already
// be a partial file to remove.
TEST_F(UpdaterTest, AnArchiveThatTricklesOverflowsOrLeadsElsewhereLeavesNoFiles)
{
    // Short limits let the trickling row fail within seconds. The size limit is read before the
    // assignment takes place, so the fixture's own value is kept.
    archiveLimits = {.deadline = std::chrono::seconds(3), .rateWindow = std::chrono::seconds(1), .minimumRate = 1000,
                     .maxReplyBytes = archiveLimits.maxReplyBytes};
    const QString archivePath = QStringLiteral("/Pelmot-7.archive");
    // The rows copy the original size limit now, before the loop overwrites it. The overflowing
    // row leaves the answer alone and lowers the limit to 100 bytes instead.
    const struct {
        const char* what;
        std::function<void(test::UpdateFeedServer::Response&)> change;
        qint64 maxBytes;
        QString message;
    } cases[] = {
        {"trickles", [](auto& r) { r.trickle = std::chrono::milliseconds(100); }, archiveLimits.maxReplyBytes,
         QStringLiteral("Can’t reach the update server.")},
        {"overflows", [](auto&) {}, 100, QStringLiteral("The update is too large.")},
        {"sent on over plain http", [](auto& r) { r = {.status = 302, .location = "http://updates.example.org/a"}; },
         archiveLimits.maxReplyBytes, QStringLiteral("The server sent the request on to an address that isn’t allowed.")},
    };
    for (const auto& c : cases) {
        // Publishing again puts the real archive back at its path, where the row before left its
        // altered answer. The body is then read from the server and changed.
        publish(7);
        test::UpdateFeedServer::Response archive{.body = server.body(archivePath)};
        c.change(archive);
        server.serve(archivePath, archive);
        archiveLimits.maxReplyBytes = c.maxBytes;
        auto updater = makeUpdater();
        check(*updater);
        EXPECT_EQ(updater->state(), State::failed) << c.what;
        EXPECT_EQ(updater->failureMessage(), c.message) << c.what;
        EXPECT_EQ(updateFiles(), QStringList()) << c.what;
    }
}

// The option is on by default, is written to the defaults at once and is read again by the next
// updater.
TEST_F(UpdaterTest, TheHourlyOptionIsStoredAndReadBack)
{
    auto updater = makeUpdater();
    EXPECT_TRUE(updater->automaticallyChecks());
    int notified = 0;
    QObject::connect(updater.get(), &Updater::automaticallyChecksChanged, [&] { ++notified; });
    updater->setAutomaticallyChecks(false);
    // Setting the same value again must stay silent, so two calls give one notification.
    updater->setAutomaticallyChecks(false);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(defaults.boolean(QString::fromLatin1(Updater::automaticallyChecksKey)), false);
    EXPECT_FALSE(makeUpdater()->automaticallyChecks());
}

TEST_F(UpdaterTest, InstallingFromOutsideAnInstallFolderOnlyExplains)
{
    publish(7);
    auto updater = makeUpdater();
    check(*updater);
    ASSERT_EQ(updater->state(), State::ready);
    // Without its program under the expected name the folder no longer counts as an install
    // folder, so there is nothing to replace.
    QFile::rename(install + QStringLiteral("/bin/pelmot"), install + QStringLiteral("/bin/other"));
    updater->installAndRelaunch();
    // The count is asserted first because the next line indexes the list.
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith(QStringLiteral("Pelmot 2.0 is downloaded\nThis copy runs outside")));
    EXPECT_EQ(updater->state(), State::ready);
    EXPECT_EQ(quits, 0);
    // The refusal costs nothing: the update stays ready and its copy stays on disk for another
    // attempt.
    EXPECT_TRUE(updater->unpackedApp(*updater->readyRelease()).has_value());
}
