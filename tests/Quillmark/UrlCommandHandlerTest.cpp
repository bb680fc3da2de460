// ctest-labels: gui
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Quillmark/Shell/UrlCommandConfirmation.h"
#include "Quillmark/Shell/UrlCommandHandler.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLoggingCategory>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

// Records what an accepted URL led to.
struct Recorder {
    // Both flags are read when a target is called, not when the targets are made, so a test can
    // change them between two URLs.
    bool allow = true;
    bool answer = true;
    // When set, confirmations wait here for the test to answer them.
    bool deferAnswers = false;
    // Holds one reply at most. A test takes it out before calling it, as the call may lead
    // straight to the next question.
    std::function<void(bool)> pendingReply;
    QStringList events;

    // The functions hold a pointer to this recorder, so it must stay in place and outlive the
    // handler. Each writes one line, which lets a test compare the whole course of events in
    // order.
    UrlCommandHandler::Targets targets()
    {
        return UrlCommandHandler::Targets{
            .allowURLCommands = [this] { return allow; },
            .finishCloudSignIn = [this](const QUrl& url) { events << "auth " + url.toString(); },
            .confirm = [this](const QString& name, const std::optional<QString>& path, std::function<void(bool)> reply) {
                // The path is added only when the command has one, so a question about a capture
                // ends with the name.
                events << "confirm " + name + (path ? " " + *path : QString());
                if (deferAnswers)
                    pendingReply = std::move(reply);
                else
                    reply(answer);
            },
            .run = [this](AppCommand command) { events << "run " + AppCommands::rawValue(command); },
            .hideDesktopIcons = [this] { events << "hide icons"; },
            .showDesktopIcons = [this] { events << "show icons"; },
            .openAnnotate = [this](const QString& path) { events << "annotate " + path; },
            .pin = [this](const QString& path) { events << "pin " + path; },
            .addQuickAccessOverlay = [this](const QString& path) { events << "card " + path; },
        };
    }
};

// Gives each test a temporary folder with one real image and one text file, the two sides of the
// test for media files.
class UrlCommandHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Questions are recorded with the command's name in the interface language, so the
        // language is fixed.
        L10n::setLanguage(AppLanguage::en);
        QImage(4, 4, QImage::Format_RGB32).save(png());
        // The file is closed when this object goes out of scope at the end of the method, so its
        // text is on disk before a test begins.
        QFile text(m_dir.filePath("notes.txt"));
        text.open(QIODevice::WriteOnly);
        text.write("hello");
    }
    // Takes the language chosen here out of the standard defaults, where it would reach beyond
    // these tests.
    void TearDown() override { platform::Defaults::standard().remove(QString::fromLatin1(L10n::defaultsKey)); }
    // The space in the name makes the path depend on correct decoding.
    QString png() const { return m_dir.filePath("shot one.png"); }

    QTemporaryDir m_dir;
};

// The scheme matches in either case, while the host keeps the case it was written in. Anything
// between the host and the query is ignored.
TEST_F(UrlCommandHandlerTest, ParsesTheHostFromTheRawText)
{
    // Of two filepath values the first wins, with %2F and %20 decoded. A filepath with nothing
    // after it gives no path, the same as when it is missing.
    const struct {
        const char* url;
        const char* host;
        const char* path;
    } cases[] = {
        {"pelmot://capture-area", "capture-area", nullptr},
        {"PELMOT://Capture-Area/extra#x", "Capture-Area", nullptr},
        {"pelmot://pin?filepath=%2Ftmp%2Fa%20b.png&filepath=/other.png", "pin", "/tmp/a b.png"},
        {"pelmot://pin?x=1&filepath=", "pin", nullptr},
    };
    for (const auto& c : cases) {
        const auto parsed = UrlCommandHandler::parse(QString::fromLatin1(c.url));
        ASSERT_TRUE(parsed) << c.url;
        EXPECT_EQ(parsed->host, QString::fromLatin1(c.host)) << c.url;
        EXPECT_EQ(parsed->filePath, c.path ? std::optional(QString::fromLatin1(c.path)) : std::nullopt) << c.url;
    }
    // These fail for another scheme, for missing slashes, for an empty host or for a control
    // character in the decoded path. The last one, %C2%85, is the UTF-8 form of U+0085, which lies
    // outside ASCII.
    for (const char* bad : {"http://capture-area", "pelmot:capture-area", "pelmot://", "pelmot:///x", "not a url",
                            // The system would read a path only up to the NUL; the others disguise it.
                            "pelmot://pin?filepath=/tmp/secret.txt%00.png", "pelmot://pin?filepath=/tmp/a%0Ab.png",
                            "pelmot://pin?filepath=/tmp/a%1Bb.png", "pelmot://pin?filepath=/tmp/a%7Fb.png",
                            "pelmot://pin?filepath=/tmp/a%C2%85b.png"})
        EXPECT_FALSE(UrlCommandHandler::parse(QString::fromLatin1(bad))) << bad;
}

// The switch covers commands only. A sign-in is the answer to something begun in the app, and
// losing it would leave that unfinished.
TEST_F(UrlCommandHandlerTest, CommandsRunOnlyWhileAllowedButSignInAlwaysArrives)
{
    Recorder recorder;
    recorder.allow = false;
    UrlCommandHandler handler(recorder.targets());
    handler.handle("pelmot://capture-area");
    handler.handle("pelmot://auth?state=s&code=c");
    EXPECT_EQ(recorder.events, QStringList{"auth pelmot://auth?state=s&code=c"});

    recorder.allow = true;
    // Seven URLs follow and four of them act. Capture-area fails because commands are matched by
    // exact case, capture-area with a file because it takes none, and add-quick-access-overlay
    // because it needs one.
    recorder.events.clear();
    handler.handle("pelmot://capture-area");
    handler.handle("pelmot://Capture-area");
    handler.handle("pelmot://capture-area?filepath=" + png());
    handler.handle("pelmot://add-quick-access-overlay");
    handler.handle("pelmot://hide-desktop-icons");
    handler.handle("pelmot://show-desktop-icons");
    handler.handle("pelmot://open-settings");
    EXPECT_EQ(recorder.events, (QStringList{"run capture-area", "hide icons", "show icons", "run open-settings"}));
}

// These two record the screen without the user choosing an area, so an outside request needs
// consent. The refused one leaves just its question in the list, the accepted one its question and
// then its run.
TEST_F(UrlCommandHandlerTest, CapturesWithoutSelectionAskFirst)
{
    Recorder recorder;
    recorder.answer = false;
    UrlCommandHandler handler(recorder.targets());
    handler.handle("pelmot://capture-fullscreen");
    recorder.answer = true;
    handler.handle("pelmot://self-timer");
    EXPECT_EQ(recorder.events, (QStringList{"confirm Capture Fullscreen", "confirm Self-Timer", "run self-timer"}));
}

// The question shows the path as it came, while the action gets the resolved one, so what opens is
// the file itself and not a link to it.
TEST_F(UrlCommandHandlerTest, FileCommandsNeedAnExistingMediaFileAndUseItsCanonicalPath)
{
    Recorder recorder;
    UrlCommandHandler handler(recorder.targets());
    const QString link = m_dir.filePath("link.png");
    QFile::link(png(), link);
    // The path makes a detour through a folder that is created just below. That folder has to
    // exist, or the system could not resolve the two dots after it.
    const QString viaDots = m_dir.path() + "/./sub/../shot one.png";
    QDir(m_dir.path()).mkdir("sub");

    handler.handle("pelmot://pin?filepath=" + QUrl::toPercentEncoding(viaDots));
    handler.handle("pelmot://open-annotate?filepath=" + QUrl::toPercentEncoding(link));
    // Neither the text file nor the missing one gets as far as a question, so the user is not
    // asked about something that could not be opened.
    handler.handle("pelmot://pin?filepath=" + QUrl::toPercentEncoding(m_dir.filePath("notes.txt")));
    handler.handle("pelmot://pin?filepath=" + QUrl::toPercentEncoding(m_dir.filePath("missing.png")));
    // The name seems to end in .png, but the NUL before it would cut the path to notes.txt.
    // Parsing already refuses it.
    handler.handle("pelmot://add-quick-access-overlay?filepath=" + QUrl::toPercentEncoding(m_dir.filePath("notes.txt"))
                   + "%00.png");
    EXPECT_EQ(recorder.events, (QStringList{"confirm Pin to the Screen " + viaDots, "pin " + png(),
                                            "confirm Open Annotation Tool " + link, "annotate " + png()}));
}

// The question names each command that opens a file as the menus do, in the interface language,
// never by the identifier in the link.
TEST_F(UrlCommandHandlerTest, AFileCommandsConfirmationNamesItInTheInterfaceLanguage)
{
    const struct {
        AppLanguage language;
        QStringList names;
    } cases[] = {
        {AppLanguage::en, {"Open Annotation Tool", "Pin to the Screen", "Add to Quick Access Overlay"}},
        {AppLanguage::uk, {"Відкрити редактор анотацій", "Закріпити на екрані", "Додати на панель швидкого доступу"}},
    };
    for (const auto& c : cases) {
        L10n::setLanguage(c.language);
        Recorder recorder;
        // Refusing each question keeps the list to the questions themselves.
        recorder.answer = false;
        UrlCommandHandler handler(recorder.targets());
        QStringList asked;
        for (const char* command : {"open-annotate", "pin", "add-quick-access-overlay"}) {
            handler.handle(QStringLiteral("pelmot://%1?filepath=").arg(QLatin1String(command)) + QUrl::toPercentEncoding(png()));
            // The number of lines so far picks the name: with none yet it is the first, for
            // open-annotate. The names in the table must therefore keep the order of the commands
            // in the loop.
            asked << "confirm " + c.names.value(asked.size()) + " " + png();
        }
        EXPECT_EQ(recorder.events, asked);
    }
}

// The path comes from another app and may be made to mislead, so it is shown escaped and without
// markup, and a hasty press of Return must not accept it.
TEST_F(UrlCommandHandlerTest, ConfirmationIsPlainTextAndReturnCancels)
{
    // U+202E turns the direction of the text after it, so gnp.exe would read as exe.png. The line
    // break could pass for the end of the path, and the tags would become bold text in a label
    // that reads markup.
    const QString sneaky = QStringLiteral("/tmp/\u202Egnp.exe\n<b>x</b>.png");
    UrlCommandConfirmation dialog(QStringLiteral("Pin to the Screen"), sneaky);
    EXPECT_EQ(dialog.messageText(), QStringLiteral("Allow “Pin to the Screen” requested by another app?"));
    EXPECT_EQ(dialog.informativeText(),
              QStringLiteral("Another app asked Pelmot to open this file:\n/tmp/\\u{202E}gnp.exe\\u{000A}<b>x</b>.png"));
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }

    // The call to exec below blocks until the dialog closes, so the key press is queued beforehand
    // and arrives once the dialog's event loop runs. It goes to the widget with the focus, as a
    // real one would.
    QTimer::singleShot(0, &dialog, [&dialog] {
        QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog, Qt::Key_Return);
    });
    dialog.show();
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

// An open confirmation holds back every later request, which then run in the order they came.
TEST_F(UrlCommandHandlerTest, RequestsWaitWhileAConfirmationIsOpen)
{
    Recorder recorder;
    recorder.deferAnswers = true;
    UrlCommandHandler handler(recorder.targets());
    // The third command would need no question of its own, yet it waits behind the second.
    // Otherwise it would overtake a request that came before it.
    for (const char* command : {"capture-fullscreen", "self-timer", "capture-area", "capture-previous-area"})
        handler.handle(QStringLiteral("pelmot://") + QLatin1String(command));
    EXPECT_EQ(recorder.events, QStringList{"confirm Capture Fullscreen"});

    // The reply is taken out before it is called. Answering puts the next question at once, which
    // stores a new reply in the same place, and that would overwrite the function still running.
    std::exchange(recorder.pendingReply, {})(true);
    EXPECT_EQ(recorder.events, (QStringList{"confirm Capture Fullscreen", "run capture-fullscreen", "confirm Self-Timer"}));
    std::exchange(recorder.pendingReply, {})(false);
    // Refusing the self-timer let capture-area run and brought up the question for
    // capture-previous-area, so this reply belongs to the fourth command.
    std::exchange(recorder.pendingReply, {})(true);
    EXPECT_EQ(recorder.events, (QStringList{"confirm Capture Fullscreen", "run capture-fullscreen", "confirm Self-Timer",
                                            "run capture-area", "confirm Capture Previous Area",
                                            "run capture-previous-area"}));

    // The first request is asked about and pendingLimit more are held. Of the ten beyond the limit
    // one is thus the open question, and the other nine are dropped.
    for (std::size_t i = 0; i < UrlCommandHandler::pendingLimit + 10; ++i)
        handler.handle("pelmot://capture-fullscreen");
    recorder.events.clear();
    int asked = 0;
    // Each answer stores the next reply before it returns, so the loop ends when no request is
    // left.
    while (recorder.pendingReply) {
        ++asked;
        std::exchange(recorder.pendingReply, {})(false);
    }
    EXPECT_EQ(asked, int(UrlCommandHandler::pendingLimit) + 1) << "the one being asked, then the waiting ones";
}

// Lists only the visible dialogs, as one that has been closed can remain among the top-level
// widgets until it is deleted.
std::vector<UrlCommandConfirmation*> openConfirmations()
{
    std::vector<UrlCommandConfirmation*> open;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<UrlCommandConfirmation*>(widget); dialog && dialog->isVisible())
            open.push_back(dialog);
    return open;
}

TEST_F(UrlCommandHandlerTest, QuickRequestsShowOneDialogAtATime)
{
    Recorder recorder;
    UrlCommandHandler::Targets targets = recorder.targets();
    // Puts the real dialog in place of the recorded question; the other targets still write to the
    // recorder.
    targets.confirm = &UrlCommandConfirmation::ask;
    UrlCommandHandler handler(targets);
    for (int i = 0; i < 3; ++i)
        handler.handle("pelmot://capture-fullscreen");
    for (int remaining = 3; remaining > 0; --remaining) {
        SCOPED_TRACE(remaining);
        // A dialog may appear only after a turn of the event loop, so it is waited for rather than
        // expected at once.
        ASSERT_TRUE(test::waitUntil([] { return !openConfirmations().empty(); }));
        const auto open = openConfirmations();
        ASSERT_EQ(open.size(), 1u);
        open.front()->reject();
        // Gives the next request its chance to open a dialog. One is the most that may be seen,
        // and none is fine too, as the following round waits for it.
        QCoreApplication::processEvents();
        EXPECT_LE(openConfirmations().size(), 1u);
    }
    // Carries out deletions that are still queued, so no closed dialog is left for later tests.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(openConfirmations().empty());
    // All three were refused, so nothing ran.
    EXPECT_TRUE(recorder.events.isEmpty());
}

// The path is shortened for display only. The dialog must keep its buttons within reach, and
// copying must still give the complete text.
TEST_F(UrlCommandHandlerTest, AHugePathKeepsTheDialogOnTheScreenAndCopiesWhole)
{
    const QString path = "/tmp/" + QString(100'000, u'x') + ".png";
    UrlCommandConfirmation dialog(QStringLiteral("Pin to the Screen"), path);
    dialog.show();
    const QRect screen = dialog.screen()->availableGeometry();
    EXPECT_LE(dialog.width(), screen.width());
    EXPECT_LE(dialog.height(), screen.height());
    // Each button's corner is translated into the dialog's coordinates first, since it may sit
    // inside a nested widget.
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        EXPECT_TRUE(dialog.rect().contains(QRect(button->mapTo(&dialog, QPoint()), button->size())))
            << button->text().toStdString();

    QLabel* shown = nullptr;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->text().contains(QStringLiteral("/tmp/")))
            shown = label;
    ASSERT_TRUE(shown);
    // The end of the path is kept, since it tells what kind of file it is; the length limit below
    // shows that the middle was left out.
    EXPECT_TRUE(shown->text().contains(QStringLiteral("xxx.png"))) << "the file name stays in view";
    EXPECT_LT(shown->text().size(), 1000);
    // Emptied first, so the text compared afterwards can only have come from this key press.
    QApplication::clipboard()->clear();
    QTest::keyClick(shown, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), dialog.informativeText());
}

// The log names the command and never what follows it: a sign-in code, a path, megabytes of text.
TEST_F(UrlCommandHandlerTest, TheLogHoldsSchemeAndHostOnly)
{
    // The message handler is a plain function pointer and its lambda can capture nothing, so the
    // list is static. It is cleared in case the test runs more than once in a process.
    static QStringList logged;
    logged.clear();
    // Information messages of this category are switched on so that there is something to inspect.
    QLoggingCategory::setFilterRules(QStringLiteral("ua.pelmot.app.shell.info=true"));
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        logged << message;
    });
    Recorder recorder;
    UrlCommandHandler handler(recorder.targets());
    handler.handle("pelmot://auth?code=SECRET-CODE&state=STATE-VALUE");
    // Thirty million characters stand for the path, and the next line has a host of 5000, so both
    // the query and the host must be kept from filling the log.
    handler.handle("pelmot://pin?filepath=" + QString(30'000'000, u'a'));
    handler.handle("pelmot://" + QString(5000, u'h') + "?x=1");
    // The previous handler returns before the checks, so nothing they write lands in the list.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    // There must be exactly one line per URL, and the next lines index the list. The text printed
    // on failure is cut to 500 characters.
    ASSERT_EQ(logged.size(), 3) << logged.join('\n').left(500).toStdString();
    EXPECT_TRUE(logged[0].contains("pelmot://auth"));
    EXPECT_TRUE(logged[1].contains("pelmot://pin"));
    for (const QString& line : logged) {
        // A run of four letters a is enough to show that some of the long path got through.
        EXPECT_FALSE(line.contains("SECRET") || line.contains("STATE-VALUE") || line.contains("aaaa")) << line.toStdString();
        // The host of 5000 letters falls under this limit too, so it is shortened before it is
        // written.
        EXPECT_LT(line.size(), 120) << line.left(200).toStdString();
    }
}

} // namespace
