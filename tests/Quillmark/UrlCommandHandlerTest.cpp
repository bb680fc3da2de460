// ctest-labels: gui
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Quillmark/Shell/UrlCommandConfirmation.h"
#include "Quillmark/Shell/UrlCommandHandler.h"

#include <QDialogButtonBox>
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
    bool allow = true;
    bool answer = true;
    QStringList events;

    UrlCommandHandler::Targets targets()
    {
        return UrlCommandHandler::Targets{
            .allowURLCommands = [this] { return allow; },
            .finishCloudSignIn = [this](const QUrl& url) { events << "auth " + url.toString(); },
            .confirm = [this](const QString& name, const std::optional<QString>& path, std::function<void(bool)> reply) {
                events << "confirm " + name + (path ? " " + *path : QString());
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

class UrlCommandHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        L10n::setLanguage(AppLanguage::en);
        QImage(4, 4, QImage::Format_RGB32).save(png());
        QFile text(m_dir.filePath("notes.txt"));
        text.open(QIODevice::WriteOnly);
        text.write("hello");
    }
    void TearDown() override { platform::Defaults::standard().remove(QString::fromLatin1(L10n::defaultsKey)); }
    QString png() const { return m_dir.filePath("shot one.png"); }

    QTemporaryDir m_dir;
};

TEST_F(UrlCommandHandlerTest, ParsesTheHostFromTheRawText)
{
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
    for (const char* bad : {"http://capture-area", "pelmot:capture-area", "pelmot://", "pelmot:///x", "not a url"})
        EXPECT_FALSE(UrlCommandHandler::parse(QString::fromLatin1(bad))) << bad;
}

TEST_F(UrlCommandHandlerTest, CommandsRunOnlyWhileAllowedButSignInAlwaysArrives)
{
    Recorder recorder;
    recorder.allow = false;
    UrlCommandHandler handler(recorder.targets());
    handler.handle("pelmot://capture-area");
    handler.handle("pelmot://auth?state=s&code=c");
    EXPECT_EQ(recorder.events, QStringList{"auth pelmot://auth?state=s&code=c"});

    recorder.allow = true;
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

TEST_F(UrlCommandHandlerTest, FileCommandsNeedAnExistingMediaFileAndUseItsCanonicalPath)
{
    Recorder recorder;
    UrlCommandHandler handler(recorder.targets());
    const QString link = m_dir.filePath("link.png");
    QFile::link(png(), link);
    const QString viaDots = m_dir.path() + "/./sub/../shot one.png";
    QDir(m_dir.path()).mkdir("sub");

    handler.handle("pelmot://pin?filepath=" + QUrl::toPercentEncoding(viaDots));
    handler.handle("pelmot://open-annotate?filepath=" + QUrl::toPercentEncoding(link));
    handler.handle("pelmot://pin?filepath=" + QUrl::toPercentEncoding(m_dir.filePath("notes.txt")));
    handler.handle("pelmot://pin?filepath=" + QUrl::toPercentEncoding(m_dir.filePath("missing.png")));
    EXPECT_EQ(recorder.events, (QStringList{"confirm Pin to the Screen " + viaDots, "pin " + png(),
                                            "confirm Open Annotation Tool " + link, "annotate " + png()}));
}

TEST_F(UrlCommandHandlerTest, ConfirmationIsPlainTextAndReturnCancels)
{
    const QString sneaky = QStringLiteral("/tmp/\u202Egnp.exe\n<b>x</b>.png");
    UrlCommandConfirmation dialog(QStringLiteral("Pin to the Screen"), sneaky);
    EXPECT_EQ(dialog.messageText(), QStringLiteral("Allow “Pin to the Screen” requested by another app?"));
    EXPECT_EQ(dialog.informativeText(),
              QStringLiteral("Another app asked Pelmot to open this file:\n/tmp/\\u{202E}gnp.exe\\u{000A}<b>x</b>.png"));
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }

    QTimer::singleShot(0, &dialog, [&dialog] {
        QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog, Qt::Key_Return);
    });
    dialog.show();
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

} // namespace
