// ctest-labels: keyring net gui media
#include "CaptureHistory/CaptureHistoryStore.h"
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Platform/Keychain.h"
#include "Platform/PrivateFolders.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Cloud/CloudFollowUps.h"
#include "Quillmark/Cloud/CloudMediaUpload.h"
#include "Quillmark/Cloud/CloudServer.h"
#include "Quillmark/Cloud/CloudStore.h"
#include "Quillmark/Cloud/CloudUpload.h"
#include "Quillmark/Cloud/UploadOptionsPrompt.h"
#include "Quillmark/Cloud/UploadPreparation.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "support/CloudTestServer.h"
#include "support/MediaProbe.h"
#include "support/ProcessMemory.h"
#include "support/TestEnvironment.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>

using namespace pelmot;
using namespace std::chrono_literals;
using pelmot::test::CloudTestServer;
using pelmot::test::waitUntil;

namespace {

// The hash reads from the file by itself, so a 50 MiB recording is never held in memory whole. The
// result is lower-case hex, the form in which the server's bodySha256 is compared.
QByteArray fileDigest(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// Written in slices so that making it costs no more memory than sending it.
void writeNoise(const QString& path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One slice of 1 MiB is reused for the whole file. It needs no first value because the loop
    // fills it before each write.
    QByteArray slice(1 << 20, Qt::Uninitialized);
    // A fixed start value, so the same size gives the same bytes in each run.
    quint32 state = 12345;
    // Counts whole slices, while the write is cut to what is left. For 100 KiB there is one pass:
    // 1 MiB is made and 102,400 bytes of it are written. For 3 MiB there are three full passes.
    for (qint64 written = 0; written < size; written += slice.size()) {
        for (char& byte : slice) {
            // Unsigned arithmetic wraps at 32 bits, which this generator relies on. The byte is
            // taken from the top because the low bits of such a sequence repeat after a short
            // time.
            state = state * 1664525u + 1013904223u;
            byte = char(state >> 24);
        }
        file.write(slice.constData(), std::min<qint64>(slice.size(), size - written));
    }
}

QString queryValue(const QString& query, const char* name)
{
    return QUrlQuery(query).queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

QImage filled(QColor color, QSize size = {64, 48})
{
    // The format has an alpha channel even when the colour is opaque, so an opaque image from here
    // still has to be recognised by its pixels.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Fixture for uploads that begins with Olena already signed in, without a browser. Sounds, toasts
// and alerts go into lists instead of to the desktop, and tests set the hooks for options,
// compression and transcript before calling run().
class CloudUploadTest : public ::testing::Test {
protected:
    CloudUploadTest()
    {
        olena = server.addAccount(QStringLiteral("Olena Koval"), QStringLiteral("olena@example.com"));
        for (int i = 1; i <= 5; ++i)
            server.addMedia(olena, QStringLiteral("Capture %1").arg(i), QStringLiteral("screenshot"), 1000 * i);
        defaults.set(QString::fromLatin1(CloudServer::serverKey), server.address());
        // The token has to be in the keychain before the store is made. The store finds it there
        // and signs itself in, which is why openBrowser can stay empty.
        keychain->save(server.issueToken(olena), server.address());
        cloud = std::make_unique<CloudStore>(
            CloudStore::Services{.keychain = keychain.get(), .defaults = &defaults, .openBrowser = {}, .installedRun = false});
        // Waits until the first account requests are over, so that tests can count and script from
        // a settled state. It is an EXPECT because gtest's ASSERT can't be used in a constructor.
        EXPECT_TRUE(waitUntil([&] { return cloud->isSignedIn() && cloud->recentUploads().size() == 5; }));
        services.playSound = [this](Sounds::Event event) { sounds << event; };
        // Text and symbol are joined into one string, so "Link copied" with the symbol "link" is
        // checked as "Link copied link".
        services.toast = [this](const QString& text, const QString& symbol) { toasts << text + " " + symbol; };
        // Message and title go into two lists at the same index, and tests can check either alone.
        services.present = [this](const CaptureError& error) {
            presented << error.message;
            presentedTitles << error.title;
        };
    }

    QString path(const QString& name) const { return folder.filePath(name); }

    // A capture in the history whose file is `name` in the test folder.
    CaptureMedia capture(const QString& name)
    {
        // The media is added to the history because an upload writes its link and id back to the
        // entry there.
        CaptureMedia media(QUrl::fromLocalFile(path(name)), QDateTime::currentDateTime());
        history.add(media);
        return media;
    }

    // Built again for each run, so hooks that a test sets after the constructor are the ones used.
    CloudUpload::Context context()
    {
        // Unset hooks are empty functions. discard removes the folder around the copy and not just
        // the file, so a compressor in a test must put its copy in a folder of its own: placed
        // directly in the test folder, it would take everything there with it.
        return {.cloud = *cloud,
                .settings = settings,
                .history = history,
                .services = services,
                .askOptions = askOptions,
                .compress = compress,
                .discard = [](const QString& copy) { QDir(QFileInfo(copy).absolutePath()).removeRecursively(); },
                .transcript = transcript,
                .duration = {},
                .copyLink = {}};
    }

    // Runs one upload to its end and gives the server's record, or nothing if it failed or was
    // cancelled; the reason for a failure is then in presented. Reports are added to progress and
    // not cleared between runs.
    std::optional<CloudMedia> run(const CaptureMedia& media, std::optional<QUrl> exported = std::nullopt,
                                  bool showToast = true)
    {
        return QCoro::waitFor(CloudUpload::upload(context(), media, std::move(exported), showToast,
                                                  [this](double fraction) { progress << fraction; }));
    }

    void setSettings(const std::function<void(CaptureSettings&)>& change)
    {
        // Changes a copy and writes it back whole, so the settings a test doesn't name keep their
        // values.
        CaptureSettings value = settings.value();
        change(value);
        settings.setValue(value);
    }

    const CloudTestServer::Request& lastUpload() const
    {
        // Searches from the newest request backwards, because follow-ups and account requests may
        // have come after the upload.
        for (auto request = server.requests().crbegin(); request != server.requests().crend(); ++request) {
            if (request->method == QLatin1String("POST") && request->path == QLatin1String("/api/media"))
                return *request;
        }
        // Static, so that the returned reference stays valid when there was no upload. Its empty
        // fields make the expectations fail without a crash.
        static const CloudTestServer::Request none;
        return none;
    }

    CloudTestServer server;
    qint64 olena = 0;
    QTemporaryDir folder;
    std::unique_ptr<platform::Keychain> keychain =
        platform::Keychain::secretService(QStringLiteral("ua.pelmot.test.") + QUuid::createUuid().toString(QUuid::Id128));
    platform::Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    // Declared after the server, keychain and defaults it uses, and so destroyed before them.
    std::unique_ptr<CloudStore> cloud;
    SettingsStore settings{defaults};
    CaptureHistoryStore history;
    CaptureServices services;
    // Left empty unless a test asks for options; such a test also has to turn on
    // cloudAskForOptions.
    std::function<std::optional<CloudUploadOptions>(const QString&)> askOptions;
    CloudUpload::Compressor compress;
    CloudUpload::TranscriptProvider transcript;
    QList<Sounds::Event> sounds;
    QStringList toasts;
    QStringList presented;
    QStringList presentedTitles;
    QList<double> progress;
};

} // namespace

TEST_F(CloudUploadTest, LargeFileStreamsWithRisingProgressAndArrivesWhole)
{
    // The space in the name is there for the header check below, where it has to arrive as %20.
    const QString file = path(QStringLiteral("Recording 1.mp4"));
    writeNoise(file, 50 * 1024 * 1024);
    QList<double> reports;
    const auto media = QCoro::waitFor(
        CloudMediaUpload::upload(*cloud, file, {}, [&](double fraction) { reports << fraction; }));
    ASSERT_TRUE(media) << media.error().errorDescription().toStdString();

    const auto& request = lastUpload();
    EXPECT_EQ(request.bodySize, 50 * 1024 * 1024);
    // Size and digest together show that the body arrived complete and in order, which a right
    // length alone would not.
    EXPECT_EQ(request.bodySha256, fileDigest(file));
    EXPECT_EQ(request.headers.value("content-type"), "video/mp4");
    EXPECT_EQ(request.headers.value("x-file-name"), "Recording%201.mp4");
    EXPECT_TRUE(request.query.isEmpty()) << "no options, no query";
    // More than two reports show that progress comes while the file is being sent, and not just at
    // the start and the end.
    ASSERT_GT(reports.size(), 2);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_DOUBLE_EQ(reports.last(), 1.0);
    // The list was full with five. The new item goes to the front and the last one falls off.
    EXPECT_EQ(cloud->recentUploads().size(), 5) << "the oldest recent upload made room";
    EXPECT_EQ(cloud->recentUploads().first(), *media);
}

TEST_F(CloudUploadTest, AnUploadTheServerSendsOnArrivesWholeAtItsNewAddress)
{
    const QString file = path(QStringLiteral("Recording 1.mp4"));
    writeNoise(file, 3 * 1024 * 1024);
    // A 307 asks for the same request again, with its method and body. The file was already read
    // to the end for the first try, so it has to be read from the beginning for the second.
    server.script(QStringLiteral("POST"), QStringLiteral("/api/media"), {.status = 307, .location = "/api/media"});
    const auto media = QCoro::waitFor(CloudMediaUpload::upload(*cloud, file, {}, {}));
    ASSERT_TRUE(media) << media.error().errorDescription().toStdString();
    EXPECT_EQ(server.count(QStringLiteral("POST"), QStringLiteral("/api/media")), 2);
    // lastUpload is the second request, so its size and digest show that the repeated body was
    // whole and not just the unsent rest.
    EXPECT_EQ(lastUpload().bodySize, 3 * 1024 * 1024);
    EXPECT_EQ(lastUpload().bodySha256, fileDigest(file));
}

TEST_F(CloudUploadTest, GigabyteUploadKeepsMemoryFlat)
{
    // The file is made by setting its length alone, without writing. Filling a gigabyte would be
    // slow and would disturb the memory figure.
    const QString file = path(QStringLiteral("long.mp4"));
    {
        QFile sparse(file);
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        ASSERT_TRUE(sparse.resize(qint64(1) << 30));
    }
    // Resets the peak so that only this upload counts.
    ASSERT_TRUE(test::resetPeakResidentMemory());
    // VmHWM is the highest resident memory of the process so far. After the reset it starts from
    // present use, so the difference is what the upload added at its worst moment, even if that
    // memory was given back since.
    const qint64 before = test::memoryFigureKB("VmHWM");
    const auto media = QCoro::waitFor(CloudMediaUpload::upload(*cloud, file, {}, {}));
    const qint64 growth = test::memoryFigureKB("VmHWM") - before;
    // Removed before the checks, so the big file also goes when one of them ends the test.
    QFile::remove(file);
    ASSERT_TRUE(media) << media.error().errorDescription().toStdString();
    EXPECT_EQ(lastUpload().bodySize, qint64(1) << 30);
    std::printf("peak resident growth while sending 1 GiB: %lld KiB\n", growth);
    // Where the figure says nothing about the program itself, it is printed but not judged. The
    // bound is 64 * 1024 KiB = 64 MiB, a sixteenth of the file, so sending from a fully loaded
    // copy would fail.
    if (test::residentMemoryIsMeaningful) {
        EXPECT_LT(growth, 64 * 1024);
    }
}

TEST_F(CloudUploadTest, OptionsTravelAsQueryAndHeaders)
{
    // A name outside ASCII, since a header can carry it only in escaped form.
    const QString file = path(QStringLiteral("Знімок 1.png"));
    filled(Qt::red).save(file);
    struct Case {
        const char* name;
        CloudUploadOptions options;
        QString query;
    };
    // An empty name is left out but an empty privacy is sent, and so is an expiry of 0 days. Tags
    // are joined by a comma before escaping, which makes the comma %2C. The duration has one
    // decimal: 7 becomes 7.0 and 12.34 becomes 12.3. The order of the parameters is fixed.
    const Case cases[] = {
        {"empty name left out, empty access kept", {.name = QString(), .privacy = QString()}, "privacy="},
        {"tags joined, plus and space encoded",
         {.tags = {"a+b", "c d"}, .expiresInDays = 0, .duration = 7},
         "tags=a%2Bb%2Cc%20d&expiresInDays=0&duration=7.0"},
        {"all in order", {.name = "Q&A=1", .tags = {"x"}, .privacy = "public", .expiresInDays = 30, .duration = 12.34},
         "name=Q%26A%3D1&tags=x&privacy=public&expiresInDays=30&duration=12.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto media = QCoro::waitFor(CloudMediaUpload::upload(*cloud, file, c.options, {}));
        ASSERT_TRUE(media);
        // Compared as raw text and not decoded, because the escaping is what is tested.
        EXPECT_EQ(lastUpload().query, c.query);
        EXPECT_FALSE(lastUpload().headers.contains("x-share-password"));
    }
    // The password goes in a header, outside the address. It is escaped as UTF-8: the ä becomes
    // the two bytes C3 A4 and the space %20.
    const auto media = QCoro::waitFor(CloudMediaUpload::upload(*cloud, file, {.password = "pä ss"}, {}));
    ASSERT_TRUE(media);
    EXPECT_EQ(lastUpload().headers.value("x-share-password"), "p%C3%A4%20ss");
    EXPECT_EQ(lastUpload().headers.value("x-file-name"), "%D0%97%D0%BD%D1%96%D0%BC%D0%BE%D0%BA%201.png");
    EXPECT_EQ(lastUpload().headers.value("content-type"), "image/png");
}

TEST(CloudMediaUploadTest, TypeFollowsExtension)
{
    // Case doesn't matter, and the last extension decides: a.tar.gz is looked up as gz. An unknown
    // or absent one gives the general binary type.
    const std::pair<const char*, const char*> cases[] = {
        {"a.png", "image/png"},        {"a.JPG", "image/jpeg"},  {"a.jpeg", "image/jpeg"},
        {"a.gif", "image/gif"},        {"a.M4V", "video/mp4"},   {"a.mov", "video/quicktime"},
        {"a.tar.gz", "application/octet-stream"}, {"noextension", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(CloudMediaUpload::mimeType(QString::fromLatin1(name)), QString::fromLatin1(type)) << name;
    // The server text is taken as it stands, so its trailing slash remains next to the one that
    // begins the path.
    EXPECT_EQ(CloudMediaUpload::address(QStringLiteral("http://h/"), {})->toString(), QStringLiteral("http://h//api/media"));
    EXPECT_FALSE(CloudMediaUpload::address(QStringLiteral("not a server"), {}));
}

TEST_F(CloudUploadTest, FailuresLeaveRecentUploadsAndSignInAsTheyWere)
{
    const QString file = path(QStringLiteral("a.png"));
    filled(Qt::red).save(file);
    // A copy from before the failures, to compare the list with afterwards.
    const QList<CloudMedia> recent = cloud->recentUploads();
    // Scripts the next answer and uploads the same file, so the cases below differ in nothing but
    // that answer.
    const auto post = [&](CloudTestServer::Script script) {
        server.script(QStringLiteral("POST"), QStringLiteral("/api/media"), script);
        return QCoro::waitFor(CloudMediaUpload::upload(*cloud, file, {}, {}));
    };
    // The order of the cases matters. A two-factor 401 and an answer without a media record leave
    // the sign-in alone, so they come first; the plain 401 ends it and has to come after them.
    auto failed = post({.status = 401, .body = R"({"twoFactorRequired":true})"});
    EXPECT_EQ(failed.error(), CloudError::twoFactorRequired());
    failed = post({.status = 200, .body = R"({"other":1})"});
    EXPECT_FALSE(failed);
    EXPECT_EQ(cloud->recentUploads(), recent);
    EXPECT_TRUE(cloud->isSignedIn());

    failed = post({.status = 401, .body = R"({"error":"gone"})"});
    EXPECT_EQ(failed.error(), CloudError::unauthorized());
    EXPECT_FALSE(cloud->token());
    EXPECT_FALSE(cloud->isSignedIn());
    // Nothing is scripted for this one. The token is gone, so the upload is refused on this side.
    failed = QCoro::waitFor(CloudMediaUpload::upload(*cloud, file, {}, {}));
    EXPECT_EQ(failed.error(), CloudError::notSignedIn());
}

TEST_F(CloudUploadTest, AnUploadFailsAfterASilenceWhateverItsSizeWhileASlowAnswerGoesOn)
{
    constexpr auto silence = 2s;
    // A second store over the same keychain, which signs itself in with the token kept there. It
    // has no deadline and no minimum rate, so silence is the one limit that can end its uploads.
    CloudStore quiet(CloudStore::Services{.keychain = keychain.get(),
                                          .defaults = &defaults,
                                          .openBrowser = {},
                                          .installedRun = false,
                                          .uploadLimits = {.deadline = {}, .minimumRate = 0, .silence = silence}});
    ASSERT_TRUE(waitUntil([&] { return quiet.isSignedIn(); }));
    const auto upload = [&](const QString& file) { return QCoro::waitFor(CloudMediaUpload::upload(quiet, file, {}, {})); };

    // 102,400 bytes and 8,388,608 bytes. A limit that grew with the size would show in the time of
    // the second.
    for (const qint64 size : {qint64(100) << 10, qint64(8) << 20}) {
        SCOPED_TRACE(size);
        const QString file = path(QStringLiteral("stalled-%1.mp4").arg(size));
        writeNoise(file, size);
        // The server takes the file and then says nothing.
        server.script(QStringLiteral("POST"), QStringLiteral("/api/media"), {.stall = true});
        QElapsedTimer timer;
        timer.start();
        const auto failed = upload(file);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), CloudError::message(L("The server took too long to answer.")));
        EXPECT_EQ(lastUpload().bodySize, size) << "the server had the whole body";
        // A little under the 2 s of silence, to allow for the timer's own inaccuracy.
        EXPECT_GE(timer.elapsed(), 1900);
        EXPECT_LT(timer.elapsed(), 15'000) << "the limit is on silence, not grown with the size";
    }

    // An answer that takes several silences to arrive, but never pauses for one, is waited for.
    const QString file = path(QStringLiteral("slow answer.png"));
    filled(Qt::green).save(file);
    // Twelve bytes at a time, 200 ms apart: each pause is a tenth of the silence allowed. To pass
    // the 4 s checked below, the answer needs about 20 pauses, or some 240 bytes.
    server.script(QStringLiteral("POST"), QStringLiteral("/api/media"), {.trickle = 200ms, .trickleBytes = 12});
    QElapsedTimer timer;
    timer.start();
    const auto uploaded = upload(file);
    ASSERT_TRUE(uploaded) << qPrintable(uploaded.error().errorDescription());
    // Longer than two full silences, which proves that the limit starts again whenever something
    // arrives.
    EXPECT_GT(timer.elapsed(), 2 * 2000);
}

TEST_F(CloudUploadTest, UploadRecordsCopiesAndAnnouncesTheLink)
{
    // At 1600 x 900 it is larger than a thumbnail, so the one sent later has to be scaled down.
    filled(Qt::blue, {1600, 900}).save(path(QStringLiteral("Screenshot.png")));
    const CaptureMedia media = capture(QStringLiteral("Screenshot.png"));
    // Lists the folders that are there before the run, because the JPEG copy is made in one of its
    // own. The same list afterwards means that it was removed.
    const QStringList before = QDir(platform::runtimeRootPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);

    const auto record = run(media);
    ASSERT_TRUE(record) << presented.join(" ").toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), record->shareUrl);
    // Link and id are written to the history entry, so the capture can still be matched to its
    // upload later.
    EXPECT_EQ(history.allMedia().first().cloudURL, QUrl(record->shareUrl));
    EXPECT_EQ(history.allMedia().first().cloudMediaID, record->id);
    EXPECT_EQ(sounds, QList{Sounds::Event::uploaded});
    EXPECT_EQ(toasts, QStringList{L("Link copied") + " link"});
    EXPECT_EQ(lastUpload().headers.value("content-type"), "image/jpeg") << "an opaque PNG goes as JPEG";
    EXPECT_EQ(QDir(platform::runtimeRootPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), before)
        << "the JPEG copy's folder is gone";
    // The cleaning up after an upload removes copies. The capture itself must stay.
    EXPECT_TRUE(QFile::exists(media.url.toLocalFile()));
    // The thumbnail is sent after the upload has given its record, so it has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return server.followUps(record->id).thumbnail.has_value(); }));
    // Scaled by 0.4, which takes 1600 to 640 and 900 to 360 and keeps the proportions.
    EXPECT_EQ(QImage::fromData(*server.followUps(record->id).thumbnail).size(), QSize(640, 360));

    // Direct link, no copy wanted: the clipboard keeps what it had.
    setSettings([](CaptureSettings& s) { s.cloudCopyLink = false; });
    // A known text, so that an unwanted copy would be noticed.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    toasts.clear();
    ASSERT_TRUE(run(media));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_EQ(toasts, QStringList{L("Uploaded to Pelmot Cloud") + " checkmark.icloud"});
    // Both settings are needed: the first copies a link at all, the second makes it the direct
    // one, rawUrl in place of shareUrl.
    setSettings([](CaptureSettings& s) {
        s.cloudCopyLink = true;
        s.cloudCopyDirectLink = true;
    });
    toasts.clear();
    // With showToast off the link is still copied; just the message is left out.
    const auto direct = run(media, std::nullopt, false);
    ASSERT_TRUE(direct);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), direct->rawUrl);
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(CloudUploadTest, OnlyOpaqueScreenshotsBecomeJpegWhenOptimised)
{
    QImage hole = filled(Qt::white);
    // One transparent pixel well inside the 64 x 48 image. A look at the corners alone would call
    // the image opaque, and a JPEG would lose the hole.
    hole.setPixelColor(30, 20, Qt::transparent);
    struct Case {
        const char* name;
        QImage image;
        CloudQuality quality;
        const char* file;
        QByteArray type;
        // The file's own bytes go, not a copy made from them.
        bool asItIs;
    };
    const Case cases[] = {
        {"opaque with an alpha channel", filled(Qt::white), CloudQuality::optimized, "a.png", "image/jpeg", false},
        {"no alpha channel", filled(Qt::white).convertToFormat(QImage::Format_RGB32), CloudQuality::optimized,
         "b.png", "image/jpeg", false},
        {"transparent hole inside opaque corners", hole, CloudQuality::optimized, "c.png", "image/png", true},
        {"original quality", filled(Qt::white), CloudQuality::original, "d.png", "image/png", true},
        {"capital extension", filled(Qt::white), CloudQuality::optimized, "e.PNG", "image/jpeg", false},
        {"JPEG screenshot", filled(Qt::white), CloudQuality::optimized, "f.jpg", "image/jpeg", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The format is named outright and the extension compared in lower case, so that e.PNG is
        // written as a PNG too.
        const char* format = QByteArray(c.file).toLower().endsWith(".png") ? "PNG" : "JPG";
        ASSERT_TRUE(c.image.save(path(QString::fromLatin1(c.file)), format));
        setSettings([&](CaptureSettings& s) { s.cloudQuality = c.quality; });
        ASSERT_TRUE(run(capture(QString::fromLatin1(c.file))));
        EXPECT_EQ(lastUpload().headers.value("content-type"), c.type);
        // Equal digests mean that the file on disk was sent. Both sides are compared as yes or no,
        // so a copy has to differ just as surely as an original has to match.
        EXPECT_EQ(lastUpload().bodySha256 == fileDigest(path(QString::fromLatin1(c.file))), c.asItIs);
    }
    // A PNG by name whose content can't be decoded.
    QFile broken(path(QStringLiteral("broken.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    // Calls the preparation directly, without an upload. Failing to make the JPEG isn't an error
    // here: the path that comes back is the original's.
    const auto sent = UploadPreparation::fileToSend(capture(QStringLiteral("broken.png")), CloudQuality::optimized,
                                                    folder.path());
    EXPECT_EQ(sent, path(QStringLiteral("broken.png"))) << "an unreadable file goes as it is";
}

TEST_F(CloudUploadTest, VideoIsCompressedThenGetsItsThumbnailAndTranscript)
{
    ASSERT_TRUE(test::makeMedia({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("testsrc=size=1280x720:rate=10:duration=1"),
                                 // Blue from 0.45 s on, so the thumbnail shows whether it was taken at 0.5 s.
                                 QStringLiteral("-vf"), QStringLiteral("drawbox=color=blue:t=fill:enable='gte(t,0.45)'"),
                                 QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path(QStringLiteral("Recording.mp4"))}));
    QString compressedFolder;
    // Stands in for the compressor by copying the video and reporting 0.5 and 1.0. The bytes stay
    // the same, so the digest below can be compared with the recording's.
    compress = [&](QString video, CaptureSettings,
                   std::function<void(double)> report) -> QCoro::Task<std::expected<std::optional<QString>, CaptureError>> {
        // A folder of its own, because discard deletes the folder that the copy lies in.
        compressedFolder = path(QStringLiteral("compressed"));
        QDir().mkpath(compressedFolder);
        const QString copy = QDir(compressedFolder).filePath(QStringLiteral("small.mp4"));
        QFile::copy(video, copy);
        report(0.5);
        report(1.0);
        co_return copy;
    };
    transcript = [](QString) -> QCoro::Task<std::optional<CloudTranscript>> {
        co_return CloudTranscript{"en", "Hello there", {{0.0, 1.5, "Hello"}, {1.5, 2.0, "there"}}};
    };
    const CaptureMedia media = capture(QStringLiteral("Recording.mp4"));
    const auto record = run(media);
    ASSERT_TRUE(record) << presented.join(" ").toStdString();
    EXPECT_EQ(lastUpload().bodySha256, fileDigest(path(QStringLiteral("Recording.mp4"))));
    ASSERT_FALSE(progress.isEmpty());
    // The compressor's 0.5 is scaled to its share of the whole: 0.5 * 0.30 = 0.15. Sending the
    // file fills the rest, up to 1.0.
    EXPECT_DOUBLE_EQ(progress.first(), 0.15) << "compression fills the first 30 %";
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
    EXPECT_FALSE(QFileInfo::exists(compressedFolder)) << "the compressed copy goes with its folder";
    // Waits for the transcript alone. The thumbnail is then expected without a wait, so it has to
    // have been sent before the transcript.
    ASSERT_TRUE(waitUntil([&] { return server.followUps(record->id).transcript.has_value(); }));
    ASSERT_TRUE(server.followUps(record->id).thumbnail);
    const QImage thumbnail = QImage::fromData(*server.followUps(record->id).thumbnail);
    EXPECT_EQ(thumbnail.size(), QSize(640, 360));
    // The centre lies in the filled box, which is blue from 0.45 s on. A frame from earlier would
    // show the test pattern. The bounds are loose because video and thumbnail compression shift
    // the colour a little.
    const QColor middle = thumbnail.pixelColor(320, 180);
    EXPECT_TRUE(middle.blue() > 200 && middle.red() < 60) << qPrintable(middle.name());
    // Compared as text, so the order of the keys matters, and whole seconds must be written with a
    // decimal, such as 0.0.
    EXPECT_EQ(*server.followUps(record->id).transcript,
              R"({"language":"en","text":"Hello there","segments":[{"start":0.0,"end":1.5,"text":"Hello"},{"start":1.5,"end":2.0,"text":"there"}]})");
    EXPECT_FALSE(server.followUps(record->id).content) << "a video has no recognised text";
}

TEST_F(CloudUploadTest, AFileThatCannotBeReadIsNamedInTheInterfaceLanguage)
{
    // A bare H.264 stream under a movie's name, which the video engine refuses as no movie.
    ASSERT_TRUE(test::makeMedia({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("testsrc=size=320x240:rate=10:duration=1"), QStringLiteral("-c:v"),
                                 QStringLiteral("libx264"), QStringLiteral("-f"), QStringLiteral("h264"),
                                 path(QStringLiteral("Recording.mp4"))}));
    const CaptureMedia media = capture(QStringLiteral("Recording.mp4"));
    // A path through a file, which the system answers with its own words ("Not a directory").
    const QString throughAFile = path(QStringLiteral("Recording.mp4/Clip.png"));
    // For the video the whole message is known. For the other file just our part is, as the
    // system's words after it can differ.
    const struct {
        AppLanguage language;
        QString notAMovie;
        QString unreadable;
    } cases[] = {
        {AppLanguage::uk, QStringLiteral("Не вдається прочитати Recording.mp4: це не відео MP4 чи MOV."),
         QStringLiteral("Не вдається прочитати Clip.png: ")},
        {AppLanguage::en, QStringLiteral("Can’t read Recording.mp4: it isn’t an MP4 or MOV video."),
         QStringLiteral("Can’t read Clip.png: ")},
    };
    for (const auto& c : cases) {
        // The language is set for the whole process and stays after the test. English comes last
        // in the cases, so it is the one left in force.
        L10n::setLanguage(c.language);
        presented.clear();
        EXPECT_FALSE(run(media));
        EXPECT_EQ(presented, QStringList{c.notAMovie});
        // Goes to the upload itself and not through run(), so what is looked at is the error it
        // returns and not an alert.
        const auto failed = QCoro::waitFor(CloudMediaUpload::upload(*cloud, throughAFile, {}, {}));
        ASSERT_FALSE(failed);
        const QString message = failed.error().errorDescription();
        // More than one character has to follow the prefix, so a message that ends after the colon
        // and space fails.
        EXPECT_TRUE(message.startsWith(c.unreadable) && message.size() > c.unreadable.size() + 1)
            << "ours first, the system's words after: " << message.toStdString();
    }
}

// A server that took the whole file and closed the connection without an answer was reached, and
// may hold the file: the card's alert says what happened, with the network's reason after it.
// Only a server that is down is one that cannot be reached, named by its address as the account's
// own requests name it, never by the system's words for the refused connection.
TEST_F(CloudUploadTest, AnUploadSaysWhetherItsConnectionDroppedOrTheServerIsDown)
{
    filled(Qt::blue).save(path(QStringLiteral("Screenshot.png")));
    const CaptureMedia media = capture(QStringLiteral("Screenshot.png"));
    // The -1 keeps the connection dropping for both languages and for repeated tries.
    server.script(QStringLiteral("POST"), QStringLiteral("/api/media"), {.drop = true}, -1);
    const struct {
        AppLanguage language;
        QString dropped;
        QString down;
    } cases[] = {
        {AppLanguage::uk, QStringLiteral("З’єднання з Pelmot Cloud закрилося, перш ніж сервер відповів: "),
         QStringLiteral("Не вдається з’єднатися з Pelmot Cloud за адресою %1. Чи запущено сервер?")},
        {AppLanguage::en, QStringLiteral("The connection to Pelmot Cloud was closed before the server answered: "),
         QStringLiteral("Can’t reach Pelmot Cloud at %1. Is the server running?")},
    };
    for (const auto& c : cases) {
        L10n::setLanguage(c.language);
        presented.clear();
        EXPECT_FALSE(run(media));
        // One alert for each failed run, even if the network layer tried more than once.
        ASSERT_EQ(presented.size(), 1);
        EXPECT_TRUE(presented[0].startsWith(c.dropped) && presented[0].size() > c.dropped.size() + 1) << qPrintable(presented[0]);
        // At least one and not exactly one, because the network layer may send a request again
        // after a dropped connection.
        EXPECT_GE(server.count(QStringLiteral("POST"), QStringLiteral("/api/media")), 1);
    }

    // Comes after the first loop, since that one needs a server which takes the file before it
    // hangs up.
    server.stopListening();
    for (const auto& c : cases) {
        L10n::setLanguage(c.language);
        presented.clear();
        EXPECT_FALSE(run(media));
        // Compared in full, so words of the system added after ours would fail here, unlike for
        // the dropped connection.
        EXPECT_EQ(presented, QStringList{c.down.arg(server.address())});
    }
}

TEST_F(CloudUploadTest, AScreenshotIsFollowedByItsRecognisedTextAndAThumbnailNeverEnlarged)
{
    // Smaller both ways than the 640 x 360 thumbnail of the other tests, so scaling to that size
    // would enlarge it.
    QImage page = filled(Qt::white, {420, 110});
    QPainter painter(&page);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    // A size in pixels doesn't change with the screen's resolution, so the text fits the 420 x 110
    // page on each machine.
    font.setPixelSize(48);
    painter.setFont(font);
    painter.drawText(page.rect(), Qt::AlignCenter, QStringLiteral("HELLO WORLD"));
    // Painting has to be ended before the image is saved.
    painter.end();
    page.save(path(QStringLiteral("Words.png")));

    const auto record = run(capture(QStringLiteral("Words.png")));
    ASSERT_TRUE(record) << presented.join(" ").toStdString();
    // Recognising text can be slow, hence the 30 s. The check asks for HELLO alone, so a slip in
    // the second word doesn't fail it.
    ASSERT_TRUE(waitUntil([&] { return server.followUps(record->id).content.has_value(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(server.followUps(record->id).content->contains(QStringLiteral("HELLO"))) << qPrintable(*server.followUps(record->id).content);
    ASSERT_TRUE(server.followUps(record->id).thumbnail);
    EXPECT_EQ(QImage::fromData(*server.followUps(record->id).thumbnail).size(), QSize(420, 110));
}

TEST_F(CloudUploadTest, ExportedFilesFolderIsRemovedWhenDone)
{
    filled(Qt::white).save(path(QStringLiteral("Capture.png")));
    const CaptureMedia media = capture(QStringLiteral("Capture.png"));
    const QString exportFolder = path(QStringLiteral("export"));
    QDir().mkpath(exportFolder);
    // Noise will do, because the type is taken from the extension and an exported file is sent as
    // it is.
    writeNoise(exportFolder + QStringLiteral("/Capture.gif"), 4096);
    // The exported file is sent in place of the capture's own, as the GIF type below shows. Its
    // folder then belongs to the upload, which removes it when done.
    const auto record = run(media, QUrl::fromLocalFile(exportFolder + QStringLiteral("/Capture.gif")));
    ASSERT_TRUE(record) << presented.join(" ").toStdString();
    EXPECT_EQ(lastUpload().headers.value("content-type"), "image/gif");
    EXPECT_FALSE(QFileInfo::exists(exportFolder));
}

TEST_F(CloudUploadTest, SignedOutOrCancelledRunsSendNothing)
{
    filled(Qt::white).save(path(QStringLiteral("Capture.png")));
    const CaptureMedia media = capture(QStringLiteral("Capture.png"));
    setSettings([](CaptureSettings& s) { s.cloudAskForOptions = true; });
    // No options means that the user cancelled. The run gives no record and shows no alert either.
    askOptions = [](const QString&) { return std::nullopt; };
    EXPECT_FALSE(run(media));
    EXPECT_TRUE(presented.isEmpty()) << "cancelling says nothing";

    QCoro::waitFor(cloud->signOut());
    const QString exportFolder = path(QStringLiteral("export"));
    QDir().mkpath(exportFolder);
    // x.mp4 is never created, and askOptions would still cancel without a word. Getting the "not
    // signed in" alert shows that the sign-in is checked before the options are asked for and
    // before the file is opened.
    EXPECT_FALSE(run(media, QUrl::fromLocalFile(exportFolder + QStringLiteral("/x.mp4"))));
    EXPECT_EQ(presented, QStringList{CloudError::notSignedIn().errorDescription()});
    EXPECT_EQ(presentedTitles, QStringList{L("Upload failed")});
    // The export folder is removed on this early way out too, so that failed runs don't leave
    // files lying about.
    EXPECT_FALSE(QFileInfo::exists(exportFolder));
    // Holds for both runs above, the cancelled one and the one without a sign-in.
    EXPECT_EQ(server.count(QStringLiteral("POST"), QStringLiteral("/api/media")), 0);
}

TEST_F(CloudUploadTest, AFailedUploadIsTitledAsAnUpload)
{
    filled(Qt::white).save(path(QStringLiteral("Capture.png")));
    // The server's own text becomes the alert's message, while the title is the app's and says
    // which action failed.
    server.script(QStringLiteral("POST"), QStringLiteral("/api/media"), {.status = 413, .body = R"({"error":"Too big"})"});
    EXPECT_FALSE(run(capture(QStringLiteral("Capture.png"))));
    EXPECT_EQ(presented, QStringList{QStringLiteral("Too big")});
    EXPECT_EQ(presentedTitles, QStringList{L("Upload failed")});
}

TEST_F(CloudUploadTest, AnUploadThatEndsAfterASignOutLeavesTheSignedOutListEmpty)
{
    const QString file = path(QStringLiteral("a.png"));
    filled(Qt::red).save(file);
    // The answer the server made when the file arrived, before the sign-out ended the token.
    const QJsonObject taken = server.addMedia(olena, QStringLiteral("a"), QStringLiteral("screenshot"), 10);
    // Holds back a good answer for 400 ms, which leaves time to sign out while the upload waits.
    server.script(QStringLiteral("POST"), QStringLiteral("/api/media"),
                  {.status = 200, .body = QJsonDocument(QJsonObject{{QStringLiteral("media"), taken}}).toJson(), .delay = 400ms});
    auto uploading = CloudMediaUpload::upload(*cloud, file, {}, {});
    // The file must have reached the server before the sign-out, or there would be no late answer
    // to test.
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("POST"), QStringLiteral("/api/media")) == 1; }));
    QCoro::waitFor(cloud->signOut());
    // Taken after the sign-out is complete, so its own request to the server is already counted.
    const int sent = server.requests().size();
    const auto record = QCoro::waitFor(uploading);
    ASSERT_TRUE(record) << "the server took the file";
    // Gives a request that the ended upload might wrongly start the time to reach the server.
    QTest::qWait(100);
    EXPECT_TRUE(cloud->recentUploads().isEmpty());
    // An upload that ends while signed in may ask for the account again. Here there is no sign-in
    // left to ask for.
    EXPECT_EQ(server.requests().size(), sent) << "no account is asked for";
}

// The prompt's default button does the upload, so it takes the verb, not the settings' noun.
TEST_F(CloudUploadTest, ThePromptsUploadButtonTakesTheVerb)
{
    const std::pair<AppLanguage, QString> words[] = {{AppLanguage::uk, QStringLiteral("Завантажити")},
                                                     {AppLanguage::en, QStringLiteral("Upload")}};
    // The dialog is built after the language is set, because its button texts are taken when it is
    // made.
    for (const auto& [language, word] : words) {
        L10n::setLanguage(language);
        std::function<UploadOptionsPrompt::Choices()> read;
        std::unique_ptr<QDialog> dialog(UploadOptionsPrompt::makeDialog(QStringLiteral("Screenshot"), read));
        QStringList defaults;
        for (const QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->isDefault())
                defaults << button->text();
        // The list is compared whole, so there has to be exactly one default button, the one that
        // the Enter key presses.
        EXPECT_EQ(defaults, QStringList{word});
    }
}

TEST_F(CloudUploadTest, PromptChoicesReachTheQuery)
{
    // Filled by makeDialog. It reads the dialog's fields as they are, so the test gets the choices
    // without showing the dialog.
    std::function<UploadOptionsPrompt::Choices()> read;
    std::unique_ptr<QDialog> dialog(UploadOptionsPrompt::makeDialog(QStringLiteral("Screenshot"), read));
    const CloudUploadOptions untouched = UploadOptionsPrompt::options(read());
    // What is sent if the user changes nothing: the capture's name, public, and an expiry of 0
    // days.
    EXPECT_EQ(untouched, (CloudUploadOptions{.name = "Screenshot", .privacy = "public", .expiresInDays = 0}));

    struct Case {
        UploadOptionsPrompt::Choices choices;
        CloudUploadOptions options;
    };
    // The fields are name, tags, privacy index, password and expiry index. Tags are split at
    // commas, trimmed, and dropped when empty. Privacy 0, 1 and 2 give public, password and
    // private; the password is kept for 1 alone, even if empty. Expiry 1, 3 and 6 give 1, 14 and
    // 365 days.
    const Case cases[] = {
        {{"", " ,alpha,, beta ,\t, gamma,", 0, "dropped", 6},
         {.name = "", .tags = {"alpha", "beta", "gamma"}, .privacy = "public", .expiresInDays = 365}},
        {{"n", "", 1, "", 1}, {.name = "n", .privacy = "password", .password = "", .expiresInDays = 1}},
        {{"n", "", 2, "dropped", 3}, {.name = "n", .privacy = "private", .expiresInDays = 14}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UploadOptionsPrompt::options(c.choices), c.options);

    filled(Qt::white).save(path(QStringLiteral("Capture.png")));
    setSettings([](CaptureSettings& s) { s.cloudAskForOptions = true; });
    QString askedName;
    // Notes the name it is offered and answers as the dialog would, turning choices into options
    // by the same function.
    askOptions = [&](const QString& name) {
        askedName = name;
        return UploadOptionsPrompt::options({"Board + notes", "team, q3", 1, "s3cret!", 4});
    };
    ASSERT_TRUE(run(capture(QStringLiteral("Capture.png"))));
    // The name offered is the file's without its extension.
    EXPECT_EQ(askedName, QStringLiteral("Capture"));
    const auto& request = lastUpload();
    EXPECT_EQ(queryValue(request.query, "name"), QStringLiteral("Board + notes"));
    // The tag was typed as " q3", and the space is gone before the tags are joined.
    EXPECT_EQ(queryValue(request.query, "tags"), QStringLiteral("team,q3"));
    EXPECT_EQ(queryValue(request.query, "privacy"), QStringLiteral("password"));
    EXPECT_EQ(queryValue(request.query, "expiresInDays"), QStringLiteral("30"));
    // The password of the choices is found in the header, with the ! escaped as %21.
    EXPECT_EQ(request.headers.value("x-share-password"), "s3cret%21");
}

TEST_F(CloudUploadTest, FollowUpsAreBestEffort)
{
    const CloudMedia item = cloud->recentUploads().first();
    // Empty values are sent all the same, and the checks below tell an empty text received by the
    // server from none at all.
    QCoro::waitFor(CloudFollowUps::setContent(*cloud, QString(), item));
    QCoro::waitFor(CloudFollowUps::setThumbnail(*cloud, QByteArray(), item));
    QCoro::waitFor(CloudFollowUps::setTranscript(*cloud, {"en", "", {}}, item));
    EXPECT_EQ(server.followUps(item.id).content, QString());
    EXPECT_EQ(server.followUps(item.id).thumbnail, QByteArray());
    EXPECT_EQ(server.followUps(item.id).transcript, R"({"language":"en","text":"","segments":[]})");

    const int sent = server.requests().size();
    // JSON has no way to write NaN, so this transcript can't be turned into a body. It is dropped
    // without a request, and the number of requests stays the same.
    QCoro::waitFor(CloudFollowUps::setTranscript(*cloud, {"en", "x", {{NAN, 1, "x"}}}, item));
    EXPECT_EQ(server.requests().size(), sent) << "a transcript that cannot be written is not sent";

    // A server error on a follow-up is passed over: the upload itself has already succeeded, and
    // the sign-in stays.
    server.script(QStringLiteral("PATCH"), QStringLiteral("/api/media/%1").arg(item.id), {.status = 500});
    QCoro::waitFor(CloudFollowUps::setContent(*cloud, QStringLiteral("x"), item));
    EXPECT_TRUE(cloud->isSignedIn());
    // For an upload or an account refresh this same answer leaves the user signed in. Follow-ups
    // don't look for the two-factor mark, so here a 401 ends the sign-in.
    server.script(QStringLiteral("PATCH"), QStringLiteral("/api/media/%1").arg(item.id),
                  {.status = 401, .body = R"({"twoFactorRequired":true})"});
    QCoro::waitFor(CloudFollowUps::setContent(*cloud, QStringLiteral("x"), item));
    EXPECT_FALSE(cloud->isSignedIn()) << "every refused follow-up signs out";
}
