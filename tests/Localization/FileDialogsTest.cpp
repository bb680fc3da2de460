// ctest-labels: gui
#include "Localization/FileDialogs.h"
#include "Localization/L10n.h"
#include "Localization/QtTranslations.h"
#include "Platform/Defaults.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

using namespace pelmot;

namespace {

// Opens the application's file dialog on a folder of prepared files and reads back what its list
// shows in English and Ukrainian, then checks which folder a dialog starts in. SetUp fixes the
// names, sizes and one modification time, so the expected texts can be written out in full. For
// each language the test sets the language, installs the translations and only then makes the
// dialog. Language and translations are shared by the whole process, so TearDown puts both back.
class FileDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = test::isolatedPath(QStringLiteral("Listed"));
        // Also creates the parent folder, which the files below need before they can be opened.
        QDir().mkpath(folder + QStringLiteral("/Trips"));
        QFile file(folder + QStringLiteral("/Screenshot.png"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Chosen to show the unit and the rounding: 26050 bytes are 26.05 thousand, shown as 26.1
        // kB, whereas units of 1024 would give about 25.4.
        file.write(QByteArray(26'050, 'x'));
        // Set after the write, which would itself move the modification time. An afternoon hour
        // and a day that differs from the month tell the formats apart: 3/5/26 2:07 PM against
        // 05.03.26 14:07.
        file.setFileTime(QDateTime(QDate(2026, 3, 5), QTime(14, 7)), QFileDevice::FileModificationTime);
        for (const int bytes : smallSizes) {
            // Named after its size, so that the test can find the row from the number alone.
            QFile small(folder + QStringLiteral("/%1.txt").arg(bytes));
            ASSERT_TRUE(small.open(QIODevice::WriteOnly));
            small.write(QByteArray(bytes, 'x'));
        }
        // A picture by its bytes, nothing by its name.
        QFile unnamed(folder + QStringLiteral("/Screenshot"));
        ASSERT_TRUE(unnamed.open(QIODevice::WriteOnly));
        // The format is named because a device offers no file suffix to derive it from.
        QImage(4, 4, QImage::Format_RGB32).save(&unnamed, "PNG");
    }
    void TearDown() override
    {
        // The stored language goes first, so that install() then works with the default one.
        platform::Defaults::standard().remove(QString::fromLatin1(L10n::defaultsKey));
        QtTranslations::install();
    }

    // The texts of a row of the dialog's list, once the list has read the folder.
    static QStringList row(QFileDialog& dialog, const QString& name)
    {
        // The name of the detail list inside Qt's own widget dialog; a native dialog would have no
        // such child.
        auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        QAbstractItemModel* model = list->model();
        QStringList texts;
        // The file system model reads the folder in the background, so rows turn up some time
        // after the dialog is shown. Root index and row count are therefore fetched anew on each
        // attempt.
        test::waitUntil([&] {
            const QModelIndex parent = list->rootIndex();
            for (int r = 0; r < model->rowCount(parent); ++r) {
                if (model->index(r, 0, parent).data().toString() != name)
                    continue;
                texts.clear();
                for (int c = 0; c < model->columnCount(parent); ++c)
                    texts << model->index(r, c, parent).data().toString();
                return true;
            }
            return false;
        });
        // Still empty if the row was never found, which makes the caller's comparison fail.
        return texts;
    }

    // 1, 2 and 5 take the three Ukrainian plural forms: байт, байти, байтів. The order must match
    // `smallFiles`, which is read by the same index.
    static constexpr int smallSizes[] = {1, 2, 5, 500};
    QString folder;
};

TEST_F(FileDialogsTest, TheListWritesSizesKindsAndDatesInTheInterfaceLanguageInColumnsThatShowThem)
{
    const struct {
        AppLanguage language;
        QStringList file;
        QStringList subfolder;
        // The files of `smallSizes` bytes.
        QStringList smallFiles;
        // A file's kind is told by its name, never by reading it.
        QString unnamedKind;
    } cases[] = {
        {AppLanguage::en, {"Screenshot.png", "26.1 kB", "PNG image", "3/5/26 2:07 PM"}, {"Trips", "", "Folder"},
         {"1 byte", "2 bytes", "5 bytes", "500 bytes"}, "unknown"},
        {AppLanguage::uk, {"Screenshot.png", "26,1 кБ", "зображення PNG", "05.03.26 14:07"}, {"Trips", "", "Тека"},
         {"1 байт", "2 байти", "5 байтів", "500 байтів"}, "невідомо"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(AppLanguageInfo::rawValue(c.language).toStdString());
        L10n::setLanguage(c.language);
        ASSERT_TRUE(QtTranslations::install());
        const std::unique_ptr<QFileDialog> dialog(FileDialogs::make(nullptr, folder));
        dialog->show();
        EXPECT_EQ(row(*dialog, QStringLiteral("Screenshot.png")), c.file);
        // The date column is left out, because the folder's modification time is that of the test
        // run.
        EXPECT_EQ(row(*dialog, QStringLiteral("Trips")).mid(0, 3), c.subfolder);
        for (std::size_t i = 0; i < std::size(smallSizes); ++i)
            EXPECT_EQ(row(*dialog, QStringLiteral("%1.txt").arg(smallSizes[i])).value(1), c.smallFiles[qsizetype(i)]);
        EXPECT_EQ(row(*dialog, QStringLiteral("Screenshot")).value(2), c.unnamedKind);

        auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        const QFontMetrics metrics = list->fontMetrics();
        int columns = 0;
        for (int column = 0; column < c.file.size(); ++column) {
            const int width = list->header()->sectionSize(column);
            // Strictly wider than the text, since a cell also needs room for its margins; at equal
            // width the text would be cut short.
            EXPECT_GT(width, metrics.horizontalAdvance(c.file[column])) << "column " << column;
            EXPECT_GE(width, list->header()->sectionSizeHint(column)) << "the heading of column " << column;
            columns += width;
        }
        // Wide enough columns are not sufficient: together they must also fit the view, or the
        // last ones could be reached only by scrolling.
        EXPECT_LE(columns, list->viewport()->width()) << "every column is in view";
    }
}

TEST_F(FileDialogsTest, ADialogStartsInTheNearestFolderThatExists)
{
    const std::unique_ptr<QFileDialog> inside(FileDialogs::make(nullptr, folder + QStringLiteral("/Trips")));
    EXPECT_EQ(inside->directory().absolutePath(), folder + QStringLiteral("/Trips"));
    // Neither Gone nor Deeper exists, so the search has to climb two levels to reach the folder.
    const std::unique_ptr<QFileDialog> gone(FileDialogs::make(nullptr, folder + QStringLiteral("/Gone/Deeper")));
    EXPECT_EQ(gone->directory().absolutePath(), folder);
}

} // namespace
