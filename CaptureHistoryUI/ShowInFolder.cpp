/*
 * Passes a capture's local path to the platform's file manager together with a callback that
 * builds a warning when opening fails. The alert names the containing folder in selectable text,
 * so the path can be copied by hand.
 */
#include "CaptureHistoryUI/ShowInFolder.h"

#include "Localization/L10n.h"
#include "Localization/LiteralText.h"
#include "Platform/AlertLayout.h"
#include "Platform/FileManager.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace pelmot::ShowInFolder {

namespace {

// Not modal: the failure arrives after the command has returned, from wherever it was given.
void alertNoFileManager(const QString& folder)
{
    auto* alert = new QMessageBox(QMessageBox::Warning, QString(), L("No file manager could be opened."), QMessageBox::Ok);
    alert->setInformativeText(L("Open this folder yourself: %@", QDir::toNativeSeparators(folder)));
    LiteralText::showAsWritten(*alert);
    alert->setTextInteractionFlags(Qt::TextSelectableByMouse);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    platform::AlertLayout::fit(*alert);
    alert->show();
    alert->raise();
    alert->activateWindow();
}

} // namespace

void reveal(const QUrl& file)
{
    const QString path = file.toLocalFile();
    // The folder is copied into the callback, because the failure can arrive after this function
    // and its locals are gone.
    platform::FileManager::reveal(path, qApp, [folder = QFileInfo(path).absolutePath()] { alertNoFileManager(folder); });
}

} // namespace pelmot::ShowInFolder
