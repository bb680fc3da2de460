// ctest-labels: gui
#include "CaptureHistoryUI/ShowInFolder.h"

#include "Localization/L10n.h"
#include "support/OpenerOnPath.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// The alert that is up now, if any.
QMessageBox* shownAlert()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* alert = qobject_cast<QMessageBox*>(window); alert && alert->isVisible())
            return alert;
    return nullptr;
}

} // namespace

TEST(ShowInFolderTest, WhereNoFileManagerOpensAnAlertNamesTheFolder)
{
    L10n::setLanguage(AppLanguage::en);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Shot 1.png"));
    QFile(file).open(QIODevice::WriteOnly);
    // No file manager on the bus, and an opener that finds nothing to open folders with.
    OpenerOnPath opener("exit 3\n");

    ShowInFolder::reveal(QUrl::fromLocalFile(file));
    ASSERT_TRUE(waitUntil([] { return shownAlert() != nullptr; }));
    QMessageBox* alert = shownAlert();
    EXPECT_EQ(alert->text(), QStringLiteral("No file manager could be opened."));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Open this folder yourself: ") + folder.path());
    alert->close();
}
