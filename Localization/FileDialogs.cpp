#include "Localization/FileDialogs.h"

#include "Localization/QtTranslations.h"
#include "Platform/OwnedDialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QMimeDatabase>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace pelmot::FileDialogs {

namespace {

// The columns of Qt's file list.
enum Column { name, size, kind, modified };

// Qt's file list writes sizes and dates in the locale of the process's environment, whatever the
// interface language; these two columns are written again here in the interface locale, sizes as
// everywhere else in the program.
class InterfaceLocaleFiles final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || (index.column() != size && index.column() != modified))
            return QIdentityProxyModel::data(index, role);
        const QFileInfo info = files->fileInfo(mapToSource(index));
        if (index.column() == modified)
            return QtTranslations::interfaceLocale().toString(info.lastModified(), QLocale::ShortFormat);
        return info.isDir() ? QString() : QtTranslations::dataSize(info.size());
    }
};

// Qt's file list asks the desktop theme for each file's kind and icon, and for a name it does not
// know the theme reads the file's first bytes. Some files never answer a read (/proc/kmsg, which
// root may open), and the list also asks on the interface thread, for a path typed into the name
// field: the program would hang for good. Kinds and icons are judged by the name alone.
class KindsByName final : public QFileIconProvider {
public:
    using QFileIconProvider::icon;

    QIcon icon(const QFileInfo& info) const override
    {
        // Folders, devices and pipes are told apart by their status, which costs no read.
        if (!info.isFile())
            return QFileIconProvider::icon(info);
        const QMimeType type = byName(info);
        return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), icon(File)));
    }

    QString type(const QFileInfo& info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::type(info);
        const QMimeType type = byName(info);
        return type.comment().isEmpty() ? type.name() : type.comment();
    }

private:
    static QMimeType byName(const QFileInfo& info)
    {
        return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    }
};

// Keeps a dialog's icon provider for as long as the dialog, whose file list outlives the holder's
// creation but not its deletion: the list is an older child of the dialog.
struct IconsOfDialog final : public QObject {
    using QObject::QObject;
    KindsByName icons;
};

QString existingFolder(const QString& folder)
{
    QString path = QDir::cleanPath(QDir(folder.isEmpty() ? QDir::homePath() : folder).absolutePath());
    while (!QFileInfo(path).isDir()) {
        const QString above = QFileInfo(path).path();
        if (above == path)
            return QDir::homePath();
        path = above;
    }
    return path;
}

// Widens the dialog as it is first shown, once the layout says what the list is given, until every
// column is in view; a long folder brings the scroll bar, which takes its share.
class RoomForColumns final : public QObject {
public:
    RoomForColumns(QFileDialog& dialog, QTreeView& list, int columns)
        : QObject(&dialog)
        , m_dialog(dialog)
        , m_list(list)
        , m_columns(columns)
    {
        dialog.installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        const int missing = m_columns + m_list.verticalScrollBar()->sizeHint().width() - m_list.viewport()->width();
        if (missing > 0)
            m_dialog.resize(m_dialog.width() + missing, m_dialog.height());
        deleteLater();
        return false;
    }

private:
    QFileDialog& m_dialog;
    QTreeView& m_list;
    int m_columns;
};

// Columns as wide as their headings and the longest values they usually hold, and a dialog wide
// enough to show them all.
void fitColumns(QFileDialog& dialog)
{
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list)
        return;
    const QLocale locale = QtTranslations::interfaceLocale();
    // In the order of `Column`.
    const QString widest[] = {
        QString(32, u'w'),
        QtTranslations::dataSize(999'900'000),
        QMimeDatabase().mimeTypeForName(QStringLiteral("image/png")).comment(),
        locale.toString(QDateTime(QDate(2026, 12, 28), QTime(22, 58)), QLocale::ShortFormat),
    };
    const QFontMetrics metrics = list->fontMetrics();
    // Room for the cell's margins and the heading's sort mark.
    const int padding = 3 * metrics.averageCharWidth();
    QHeaderView* header = list->header();
    int columns = 0;
    for (int column = name; column <= modified; ++column) {
        const int width = std::max(header->sectionSizeHint(column), metrics.horizontalAdvance(widest[column]) + padding);
        header->resizeSection(column, width);
        columns += width;
    }
    new RoomForColumns(dialog, *list, columns);
}

std::optional<QString> run(QFileDialog* dialog)
{
    // Brought forward once it is up; showing it before it runs would leave it not modal.
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->raise();
        dialog->activateWindow();
    });
    // Its owner may go while it runs, and take it along.
    const QPointer<QFileDialog> alive(dialog);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!alive)
        return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    delete dialog;
    if (!accepted || chosen.isEmpty())
        return std::nullopt;
    return chosen.front();
}

} // namespace

QFileDialog* make(QWidget* owner, const QString& folder)
{
    auto* dialog = new QFileDialog;
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    platform::OwnedDialogs::attach(*dialog, owner);
    dialog->setIconProvider(&(new IconsOfDialog(dialog))->icons);
    dialog->setProxyModel(new InterfaceLocaleFiles(dialog));
    dialog->setDirectory(existingFolder(folder));
    fitColumns(*dialog);
    return dialog;
}

std::optional<QString> askSaveFile(QWidget* owner, const QString& proposed, const QString& filter)
{
    const QFileInfo file(proposed);
    QFileDialog* dialog = make(owner, file.absolutePath());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    if (!filter.isEmpty())
        dialog->setNameFilter(filter);
    dialog->selectFile(file.fileName());
    return run(dialog);
}

std::optional<QString> askOpenFile(QWidget* owner, const QString& folder, const QString& filter)
{
    QFileDialog* dialog = make(owner, folder);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (!filter.isEmpty())
        dialog->setNameFilter(filter);
    return run(dialog);
}

std::optional<QString> askFolder(QWidget* owner, const QString& folder)
{
    QFileDialog* dialog = make(owner, folder);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    return run(dialog);
}

} // namespace pelmot::FileDialogs
