// ctest-labels: gui
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Quillmark/Settings/FileNameEditor.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

// Checks the file name editor at two levels: FileNameEditor::preview as a plain function of
// settings and time, and the widget working on a SettingsStore. In the widget tests, typing and
// clicks on its child controls must reach the store, and the preview label and buttons must follow
// the store, also when it is changed from outside. The editor receives its clock as a function, so
// this one fixed moment makes the expected names constant.
const QDateTime fixedNow(QDate(2026, 12, 13), QTime(9, 38, 12), QTimeZone::systemTimeZone());

struct PreviewCase {
    const char* what;
    std::function<void(CaptureSettings&)> change;
    QString expected;
};

TEST(FileNameEditorTest, PreviewFollowsTemplateSuffixAndFormat)
{
    // Only a token spelled exactly is replaced: {app} becomes Firefox, while {Date} with its
    // capital stays as typed. The @2x suffix goes after the name and before the extension, even
    // when a blank template falls back to Pelmot.
    const std::vector<PreviewCase> cases{
        {"defaults", [](CaptureSettings&) {}, "Pelmot 2026-12-13 at 09.38.12@2x.png"},
        {"no Retina suffix", [](CaptureSettings& s) { s.retinaSuffix = false; }, "Pelmot 2026-12-13 at 09.38.12.png"},
        {"JPEG", [](CaptureSettings& s) { s.imageFormat = ImageFormat::jpg; }, "Pelmot 2026-12-13 at 09.38.12@2x.jpg"},
        {"app and type", [](CaptureSettings& s) { s.fileNameTemplate.format = "{app} {type}"; }, "Firefox Screenshot@2x.png"},
        {"unknown tokens stay", [](CaptureSettings& s) { s.fileNameTemplate.format = "{Date} {foo}"; }, "{Date} {foo}@2x.png"},
        {"illegal characters replaced", [](CaptureSettings& s) { s.fileNameTemplate.format = "a/b:c"; }, "a-b-c@2x.png"},
        {"illegal characters kept",
         [](CaptureSettings& s) {
             s.fileNameTemplate.format = "a/b:c";
             // With the replacement off, the slash and the colon stay. The case before this one
             // has the same template with it on and gets a-b-c.
             s.fileNameTemplate.removeIllegalCharacters = false;
         },
         "a/b:c@2x.png"},
        {"blank template", [](CaptureSettings& s) { s.fileNameTemplate.format = "   "; }, "Pelmot@2x.png"},
        {"counter shown, not advanced",
         [](CaptureSettings& s) {
             s.fileNameTemplate.format = "Shot {counter}";
             s.fileNameTemplate.nextCounter = 42;
         },
         "Shot 42@2x.png"},
    };
    for (const PreviewCase& entry : cases) {
        // Each case starts from fresh defaults, so no change carries over to the next.
        CaptureSettings settings(CaptureSettings::defaultSaveFolder());
        entry.change(settings);
        EXPECT_EQ(FileNameEditor::preview(settings, fixedNow), entry.expected) << entry.what;
    }
}

class FileNameEditorWidgetTest : public ::testing::Test {
protected:
    // The tests find buttons by their English titles, and the language is shared by the whole
    // process.
    void SetUp() override { L10n::setLanguage(AppLanguage::en); }

    // The order of these members matters: the defaults file lies in the folder and the store works
    // on the defaults, so each is built after what it needs and destroyed before it.
    QTemporaryDir dir;
    platform::Defaults defaults{dir.filePath("defaults.json")};
    SettingsStore store{defaults};
};

TEST_F(FileNameEditorWidgetTest, EditsAreStoredAsTypedAndTokensGoToTheEnd)
{
    FileNameEditor editor(store, nullptr, [] { return fixedNow; });
    auto* field = editor.findChild<QLineEdit*>(QStringLiteral("fileNameTemplate.format"));
    auto* preview = editor.findChild<QLabel*>(QStringLiteral("preview"));
    EXPECT_EQ(preview->text(), QStringLiteral("Pelmot 2026-12-13 at 09.38.12@2x.png"));

    // With everything selected, the typed text replaces the template instead of adding to it. Its
    // trailing space must survive in the store.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Shot "));
    EXPECT_EQ(store.value().fileNameTemplate.format, QStringLiteral("Shot "));
    // Puts the cursor after the S, so that a token inserted at the cursor would give "S{app}hot "
    // and be told apart from one added at the end.
    field->setCursorPosition(1);
    for (QAbstractButton* button : editor.findChildren<QAbstractButton*>())
        if (button->text() == QStringLiteral("App name"))
            button->click();
    EXPECT_EQ(store.value().fileNameTemplate.format, QStringLiteral("Shot {app}"));
    EXPECT_EQ(preview->text(), QStringLiteral("Shot Firefox@2x.png"));
    // Loading afresh from the defaults shows that the edit was written through, not just held by
    // the store.
    EXPECT_EQ(CaptureSettings::load(defaults).fileNameTemplate.format, QStringLiteral("Shot {app}"));
}

TEST_F(FileNameEditorWidgetTest, ElementButtonsShowTheirWholeTitlesInEitherLanguage)
{
    for (AppLanguage language : {AppLanguage::en, AppLanguage::uk}) {
        // Set before the editor is built, so that its buttons are created with titles in this
        // language.
        L10n::setLanguage(language);
        FileNameEditor editor(store, nullptr, [] { return fixedNow; });
        editor.show();
        const QList<QToolButton*> buttons = editor.findChildren<QToolButton*>();
        // Without a least number, the loop below would pass on an editor that has no buttons.
        ASSERT_GE(buttons.size(), 11);
        for (QToolButton* button : buttons)
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString() << " in " << editor.width();
    }
    L10n::setLanguage(AppLanguage::en);
}

// A name without spaces to wrap at, longer than the sheet is wide.
TEST_F(FileNameEditorWidgetTest, ALongNameWrapsWithinTheSheetsWidth)
{
    FileNameEditor editor(store, nullptr, [] { return fixedNow; });
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    // Width and label height are measured while the short default name is shown, as the measure
    // for the long one.
    const int width = editor.width();
    auto* preview = editor.findChild<QLabel*>(QStringLiteral("preview"));
    const int oneLine = preview->height();

    // The app and type alone give "Firefox_Screenshot_", 19 characters, so six repeats make at
    // least 114 without a single space.
    const QString format = QStringLiteral("{app}_{type}_{date}_{time}_").repeated(6);
    const auto fullyShown = [&] {
        // The label must be as high as its text needs at this width and also higher than two
        // single lines, so a name cut to one line does not pass.
        return preview->height() >= preview->heightForWidth(preview->width()) && preview->height() > 2 * oneLine;
    };
    // Changed through the store, not by typing, so the open editor has to notice it by itself. The
    // layout follows later, hence the wait.
    store.modify([&](CaptureSettings& s) { s.fileNameTemplate.format = format; });
    EXPECT_TRUE(test::waitUntil(fullyShown)) << preview->height() << " of " << preview->heightForWidth(preview->width());
    EXPECT_EQ(preview->text(), FileNameEditor::preview(store.value(), fixedNow)) << "the whole name";
    EXPECT_EQ(editor.width(), width);
    EXPECT_LE(preview->geometry().right(), editor.contentsRect().right());

    // An editor built when the long name is already stored must not size itself to that name.
    FileNameEditor reopened(store, nullptr, [] { return fixedNow; });
    reopened.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&reopened));
    EXPECT_EQ(reopened.width(), width);
}

TEST_F(FileNameEditorWidgetTest, CounterStepsWithinBoundsAndNeverClampsOnShow)
{
    store.modify([](CaptureSettings& s) { s.fileNameTemplate.nextCounter = 5000000; });
    // Taken before the editor exists, so that the comparison below catches anything written merely
    // by opening it.
    const QByteArray stored = *defaults.data(QString::fromLatin1(CaptureSettings::defaultsKey));
    FileNameEditor editor(store, nullptr, [] { return fixedNow; });
    EXPECT_EQ(store.value().fileNameTemplate.nextCounter, 5000000);
    EXPECT_EQ(*defaults.data(QString::fromLatin1(CaptureSettings::defaultsKey)), stored);
    auto* up = editor.findChild<QToolButton*>(QStringLiteral("nextCounter.up"));
    auto* down = editor.findChild<QToolButton*>(QStringLiteral("nextCounter.down"));
    EXPECT_FALSE(up->isEnabled());
    // The step down from 5000000 lands on the upper bound, 999999, and not on 4999999. Only a
    // click brings the stored value into range.
    down->click();
    EXPECT_EQ(store.value().fileNameTemplate.nextCounter, 999999);

    // The lower bound is 1, so the down button must switch off as soon as the open editor sees
    // this change.
    store.modify([](CaptureSettings& s) { s.fileNameTemplate.nextCounter = 1; });
    EXPECT_FALSE(down->isEnabled());
    up->click();
    EXPECT_EQ(store.value().fileNameTemplate.nextCounter, 2);

    for (QPushButton* button : editor.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Restore Defaults"))
            button->click();
    // Compares the whole template, so the counter, at 2 just before, must have been reset along
    // with the format.
    EXPECT_EQ(store.value().fileNameTemplate, FileNameTemplate::defaultTemplate());
}

} // namespace
