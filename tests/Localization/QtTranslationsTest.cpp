// ctest-labels: gui
#include "Localization/L10n.h"
#include "Localization/QtTranslations.h"
#include "Platform/Defaults.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

// Checks that the words Qt supplies itself, in its file dialog and on standard buttons, and the
// data sizes written beside them come out in the interface language. The widget tests set the
// language, install the translations and only then build the widget whose texts they read.
// Translations belong to the whole application, so TearDown removes the stored language and
// installs again; otherwise the last language of one test would carry over into the next.
class QtTranslationsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        platform::Defaults::standard().remove(QString::fromLatin1(L10n::defaultsKey));
        QtTranslations::install();
    }
};

// A label that is not found yields a marker with its name, so the comparison fails and says which
// one is missing instead of crashing.
QString labelText(const QFileDialog& dialog, const char* name)
{
    const auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("(no %1)").arg(QString::fromLatin1(name));
}

TEST_F(QtTranslationsTest, QtsSaveDialogSpeaksTheInterfaceLanguage)
{
    const struct {
        AppLanguage language;
        // In the order in which `shown` collects them. The & marks the keyboard mnemonic and may
        // sit elsewhere in each language, as in "File &name:" and "&Ім'я файлу:".
        QStringList texts;
    } cases[] = {
        {AppLanguage::en, {"Look in:", "File &name:", "Files of type:", "&Save", "Cancel"}},
        {AppLanguage::uk, {"Перегляд в:", "&Ім'я файлу:", "Тип файлів:", "&Зберегти", "Скасувати"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(AppLanguageInfo::rawValue(c.language).toStdString());
        L10n::setLanguage(c.language);
        ASSERT_TRUE(QtTranslations::install());
        QFileDialog dialog;
        // A native dialog would have no Qt labels or buttons to look up.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // Must come before the buttons are read: in the default open mode the box holds an Open
        // button, and button(Save) would return null.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        const auto* buttons = dialog.findChild<QDialogButtonBox*>();
        ASSERT_TRUE(buttons);
        const QStringList shown{labelText(dialog, "lookInLabel"), labelText(dialog, "fileNameLabel"),
                                labelText(dialog, "fileTypeLabel"), buttons->button(QDialogButtonBox::Save)->text(),
                                buttons->button(QDialogButtonBox::Cancel)->text()};
        EXPECT_EQ(shown, c.texts);
    }
}

TEST_F(QtTranslationsTest, QtsStandardButtonsSpeakTheApplicationsWords)
{
    const struct {
        AppLanguage language;
        const char* ok;
        const char* cancel;
    } cases[] = {{AppLanguage::en, "OK", "Cancel"}, {AppLanguage::uk, "Гаразд", "Скасувати"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(AppLanguageInfo::rawValue(c.language).toStdString());
        L10n::setLanguage(c.language);
        ASSERT_TRUE(QtTranslations::install());
        // Built after install(), because the standard buttons take their text when they are
        // created.
        QMessageBox alert(QMessageBox::Warning, QString(), QStringLiteral("Can’t open the file."),
                          QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(alert.button(QMessageBox::Ok)->text(), QString::fromUtf8(c.ok));
        EXPECT_EQ(alert.button(QMessageBox::Cancel)->text(), QString::fromUtf8(c.cancel)) << "Qt's own where it agrees";
    }
}

TEST_F(QtTranslationsTest, FileSizesAreWrittenInTheInterfaceLanguage)
{
    // Units are steps of 1000: 637500 bytes give 637.5 kB, where steps of 1024 would give about
    // 622.6. The decimal sign follows the language. 12 and 21 test the plural rule beyond the last
    // digit, and 999 is the last count still written in bytes.
    const struct {
        AppLanguage language;
        qint64 bytes;
        const char* text;
    } cases[] = {
        {AppLanguage::en, 1'100'000, "1.1 MB"},
        {AppLanguage::en, 637'500, "637.5 kB"},
        {AppLanguage::uk, 1'100'000, "1,1 МБ"},
        {AppLanguage::uk, 637'500, "637,5 кБ"},
        // Under a kilobyte the word follows the number.
        {AppLanguage::en, 1, "1 byte"},
        {AppLanguage::en, 500, "500 bytes"},
        {AppLanguage::uk, 1, "1 байт"},
        {AppLanguage::uk, 2, "2 байти"},
        {AppLanguage::uk, 5, "5 байтів"},
        {AppLanguage::uk, 12, "12 байтів"},
        {AppLanguage::uk, 21, "21 байт"},
        {AppLanguage::uk, 500, "500 байтів"},
        {AppLanguage::uk, 999, "999 байтів"},
    };
    for (const auto& c : cases) {
        // No install() follows here, unlike in the tests above: dataSize must follow the language
        // setting by itself.
        L10n::setLanguage(c.language);
        EXPECT_EQ(QtTranslations::dataSize(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    }
}

} // namespace
