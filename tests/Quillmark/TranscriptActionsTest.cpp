// ctest-labels: unit
// The card menu and copying, over a store whose transcription is scripted.
#include "Quillmark/Recording/TranscriptActions.h"
#include "support/EnglishTexts.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QClipboard>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>

#include <gtest/gtest.h>

namespace pelmot {
namespace {

// Exercises the card menu, copying and upload lookups of TranscriptActions on a real
// TranscriptStore whose transcription just returns `next`. A test sets `next` or `settings` before
// it starts an action, then reads what came out: the toasts and alerts gathered in two lists, the
// clipboard, or the returned transcript. Recordings are small real files, and one that has been
// transcribed stays cached for the rest of the test. A step that needs a new outcome therefore
// uses a new file name.
class TranscriptActionsTest : public ::testing::Test {
protected:
    std::expected<Transcript, RecordingError> next = Transcript("en", {{1, 2, "hello"}, {3601, 3602, "again"}});
    TranscriptStore store{test::isolatedPath(QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name())),
                          [this](const QString&, const std::optional<QString>&, std::stop_token) { return next; }};
    // The callbacks append to lists declared further down, so none of them may run before the
    // fixture is fully built. An alert's title and message are joined with '|' so that one
    // comparison checks both.
    FeedbackServices services = [this] {
        FeedbackServices s;
        s.toast = [this](const QString& message, const QString&) { toasts << message; };
        s.present = [this](const CaptureError& error) { alerts << error.title + u'|' + error.message; };
        s.playSound = [](Sounds::Event) {};
        return s;
    }();
    CaptureSettings settings{QUrl::fromLocalFile(test::isolatedPath(QStringLiteral("saved")))};
    // The settings are fetched through a callback, so a test can change them after `actions` has
    // been built.
    TranscriptActions actions{store, services, [this] { return settings; }};
    QStringList toasts;
    QStringList alerts;

    static CaptureMedia media(const QString& name)
    {
        const QString path = test::isolatedPath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("movie");
        return CaptureMedia(QUrl::fromLocalFile(path), QDateTime::currentDateTime());
    }

    static QStringList titles(QMenu* menu)
    {
        QStringList result;
        // Takes ownership of the menu and needs a real one; the cases without a menu compare with
        // nullptr instead. The texts are copied out before the menu is deleted together with its
        // actions.
        for (QAction* action : menu->actions())
            result << action->text() + (action->isEnabled() ? "" : " (disabled)");
        delete menu;
        return result;
    }
};

TEST_F(TranscriptActionsTest, MenuFollowsTheTranscriptionState)
{
    EXPECT_EQ(actions.menu(media(QStringLiteral("shot.png"))), nullptr);
    EXPECT_EQ(actions.menu(media(QStringLiteral("clip.gif"))), nullptr);

    const CaptureMedia video = media(QStringLiteral("talk.mp4"));
    EXPECT_EQ(titles(actions.menu(video)), QStringList{"Transcribe"});
    // Started but not awaited until the next menu has been read, which is what makes the running
    // state visible.
    auto running = store.transcript(video.url, std::nullopt);
    EXPECT_EQ(titles(actions.menu(video)), QStringList{"Transcribing… (disabled)"});
    QCoro::waitFor(std::move(running));
    EXPECT_EQ(titles(actions.menu(video)), (QStringList{"Copy Transcript", "Copy Transcript with Timestamps"}));
}

TEST_F(TranscriptActionsTest, CopyingReportsEveryOutcome)
{
    const CaptureMedia video = media(QStringLiteral("talk.mp4"));
    QCoro::waitFor(actions.copy(video, true));
    // Each segment gets its own line with its start time only: 1 second gives 0:01, and 3601
    // seconds are 1 hour, 0 minutes and 1 second, so 1:00:01. The hour appears only when there is
    // one.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "[0:01] hello\n[1:00:01] again");
    EXPECT_EQ(toasts, (QStringList{"Transcribing…", "Transcript copied"}));

    next = std::unexpected(RecordingError(QStringLiteral("no model")));
    QCoro::waitFor(actions.copy(media(QStringLiteral("broken.mp4")), false));
    EXPECT_EQ(alerts, QStringList{"Transcription failed|The recording couldn’t be transcribed: no model"});

    // A transcript without segments is a success, not an error, so it is answered with a toast and
    // raises no alert.
    next = Transcript("en", {});
    // The earlier copies left their toasts in the list, which would break the exact comparison
    // below.
    toasts.clear();
    // A known text shows that a recording without speech leaves the clipboard alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    const CaptureMedia quiet = media(QStringLiteral("quiet.mp4"));
    QCoro::waitFor(actions.copy(quiet, false));
    EXPECT_EQ(toasts, (QStringList{"Transcribing…", "No speech found in this recording"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "untouched");
    EXPECT_FALSE(QCoro::waitFor(actions.forUpload(quiet.url)));
}

TEST_F(TranscriptActionsTest, AMachineWithoutASpeechModelIsToldWhatToInstall)
{
    // The last argument replaces the check for an installed model and finds none for any language.
    // Store and services are shared with `actions`, so the alert still lands in the same list.
    TranscriptActions withoutModels{store, services, [this] { return settings; }, [](const QString&) { return false; }};
    next = std::unexpected(RecordingError(QStringLiteral("Speech recognition isn’t available for this language.")));
    QCoro::waitFor(withoutModels.copy(media(QStringLiteral("talk.mp4")), false));
    // The error's own text is replaced by the install hint, while the title stays that of any
    // failed transcription.
    EXPECT_EQ(alerts, QStringList{"Transcription failed|Speech recognition is needed to transcribe. Install the "
                                  "on-device English model (pocketsphinx-en-us)."});
}

TEST_F(TranscriptActionsTest, UploadsWaitForTranscriptsOnlyWhenRecordingsAreTranscribed)
{
    settings.transcribeRecordings = false;
    const CaptureMedia video = media(QStringLiteral("talk.mp4"));
    QCoro::waitFor(actions.transcribeAfterRecording(video));
    EXPECT_FALSE(store.cached(video.url));
    EXPECT_FALSE(QCoro::waitFor(actions.forUpload(video.url)));

    // Nothing was cached while the setting was off, so this upload has to start the transcription
    // and wait for it. The two segments come back joined by a space.
    settings.transcribeRecordings = true;
    const auto sent = QCoro::waitFor(actions.forUpload(video.url));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->text, "hello again");
}

} // namespace
} // namespace pelmot
