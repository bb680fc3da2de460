// ctest-labels: x11 media
#include "AnnotateEditor/ExportFolders.h"
#include "CaptureHistory/HistoryPersistence.h"
#include "CaptureHistory/MediaRecovery.h"
#include "CaptureHistory/VideoBoxes.h"
#include "Platform/CoordinateSpace.h"
#include "Platform/Defaults.h"
#include "Platform/PrivateFolders.h"
#include "Platform/Screens.h"
#include "Quillmark/Capture/RememberedAreas.h"
#include "Quillmark/Onboarding/LegacyMigration.h"
#include "Quillmark/Onboarding/SystemIntegration.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "RecordingKit/RecordingRepair.h"
#include "support/KeyboardTesting.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

using namespace pelmot;
using namespace pelmot::test;
using namespace std::chrono_literals;

namespace {

const QRect recorded(100, 100, 400, 300);
// Below the selection's panels.
const QPoint insideTheArea(120, 380);

QStringList everythingIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A real Pelmot recording its remembered area, asked to end by the desktop while it records.
class ApplicationEndX11Test : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        QDir(HistoryPersistence::mediaFolder()).removeRecursively();
        QFile::remove(HistoryPersistence::indexPath());
        platform::Defaults& defaults = platform::Defaults::standard();
        defaults.set(QString::fromLatin1(Onboarding::doneKey), true);
        defaults.set(QString::fromLatin1(LegacyMigration::doneKey), true);
        SettingsStore settings(defaults);
        settings.reset();
        settings.modify([](CaptureSettings& s) {
            s.showCountdown = false;
            s.allowURLCommands = true;
            s.rememberLastRecordingArea = true;
            s.recordSystemAudio = false;
            s.recordMicrophone = false;
            s.transcribeRecordings = false;
            s.fileNameTemplate.format = QStringLiteral("Clip {counter}");
        });
        RememberedAreas::setLastRecordingArea(defaults, fromQtRect(QRectF(recorded), platform::Screens::primaryHeight()));
        // The annotation editor's export folder, as an editor leaves it until its window closes.
        ASSERT_TRUE(ExportFolders::create());
        background = std::make_unique<OwnTestWindow>(QRect(0, 0, 1920, 1080), Qt::green);
        ASSERT_TRUE(waitForRootPixel(insideTheArea, Qt::green));
    }

    void TearDown() override
    {
        if (pelmot.state() != QProcess::NotRunning) {
            pelmot.kill();
            pelmot.waitForFinished();
        }
    }

    // Starts Pelmot on the record command and confirms the remembered area once the overlay
    // shades it; true once the recording holds a second of the still area.
    ::testing::AssertionResult startRecording()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ua.pelmot.app.shell.info=true"));
        // No session bus: this Pelmot runs whatever other Pelmot a test may have on the bus.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + isolatedPath(QStringLiteral("no-bus")));
        pelmot.setProcessEnvironment(environment);
        // Its log tells when the end has begun; what it prints still reaches the test's own output.
        pelmot.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        QObject::connect(&pelmot, &QProcess::readyReadStandardError, [this] {
            const QByteArray read = pelmot.readAllStandardError();
            log += read;
            std::fwrite(read.constData(), 1, std::size_t(read.size()), stderr);
        });
        pelmot.start(binaryDir() + QStringLiteral("/bin/pelmot"), {QStringLiteral("pelmot://record-screen")});
        if (!pelmot.waitForStarted())
            return ::testing::AssertionFailure() << "Pelmot did not start";
        const auto shaded = [] { return rootPixel(insideTheArea).green() < 230; };
        if (!waitUntil(shaded))
            return ::testing::AssertionFailure() << "no overlay shades the area";
        // The overlay is drawn a moment before it holds the keyboard; a key it missed leaves it up.
        for (int presses = 0; presses < 6 && shaded(); ++presses) {
            xdotool({QStringLiteral("key"), QStringLiteral("Return")});
            waitUntil([&] { return !shaded(); }, 5s);
        }
        if (!waitUntil([] { return MediaRecovery::isWholeVideo(clip()) || heldSeconds() >= 1; }, 60s))
            return ::testing::AssertionFailure() << "no fragment recorded: " << everythingIn(media()).join(u' ').toStdString();
        return ::testing::AssertionSuccess();
    }

    // How long the still area's picture has been shown, held past the file's fragments.
    static double heldSeconds()
    {
        QFile file(clip());
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        const auto held = VideoBoxes::heldPicture(file);
        return held ? double(held->shownUntil) / held->timescale : 0;
    }

    static QString media() { return HistoryPersistence::mediaFolder(); }
    static QString clip() { return media() + QStringLiteral("/Clip 1.mp4"); }

    QProcess pelmot;
    QByteArray log;
    std::unique_ptr<OwnTestWindow> background;
};

// SIGTERM, as logging out and shutting down send it, ends Pelmot as Quit does: the recording is
// stopped and listed, whole; the history is saved and the editor's export folder is gone. Killed
// while it ends, the next start still keeps the recording, ending it with the still picture held
// past its fragments for as long as it was shown.
TEST_P(ApplicationEndX11Test, ARecordingEndsWithTheApplicationWholeAndListed)
{
    const bool killedWhileEnding = GetParam();
    ASSERT_TRUE(startRecording());
    ::kill(pid_t(pelmot.processId()), SIGTERM);
    if (killedWhileEnding) {
        // Killed once the end has begun, not before the signal was even read.
        ASSERT_TRUE(waitUntil([&] { return log.contains("ending on signal"); }));
        ::kill(pid_t(pelmot.processId()), SIGKILL);
    }
    ASSERT_TRUE(pelmot.waitForFinished(60000));

    QList<CaptureMedia> listed;
    if (killedWhileEnding) {
        listed = HistoryPersistence::load(std::nullopt, QDateTime::currentDateTimeUtc(), {repairRecording, {}});
    } else {
        EXPECT_EQ(pelmot.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(pelmot.exitCode(), 0);
        EXPECT_TRUE(MediaRecovery::isWholeVideo(clip())) << "whole as the application left it";
        EXPECT_FALSE(QFileInfo::exists(ExportFolders::rootPath()));
        // An operation's scratch folder is "<purpose>-XXXXXX"; the cache of generated sounds stays.
        const QStringList scratch = QDir(platform::runtimeRootPath()).entryList({QStringLiteral("*-??????")}, QDir::Dirs);
        EXPECT_TRUE(scratch.isEmpty()) << scratch.join(u' ').toStdString();
        listed = HistoryPersistence::load(std::nullopt, QDateTime::currentDateTimeUtc());
    }
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.front().url.toLocalFile(), clip());
    EXPECT_EQ(everythingIn(media()), QStringList{QStringLiteral("Clip 1.mp4")});
    EXPECT_TRUE(MediaRecovery::isWholeVideo(clip()));
    const auto probed = probeMedia(clip());
    ASSERT_TRUE(probed);
    EXPECT_GE(probed->duration, 0.9);
}

INSTANTIATE_TEST_SUITE_P(Ends, ApplicationEndX11Test, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "KilledWhileEnding" : "OnTheSignal"; });

} // namespace
