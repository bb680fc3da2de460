/*
 * Shows one folder in a tool button drawn as a drop-down box and offers others in its menu. setUrl
 * stores the folder and derives name, icon and tool tip from it without emitting anything, while a
 * choice in the menu runs through pick, which calls setUrl and then emits urlPicked. Measuring and
 * painting both start from dropDownOption, so the size asked for matches what is drawn.
 */
#include "Quillmark/Settings/FolderMenu.h"

#include "Localization/FileDialogs.h"
#include "Localization/L10n.h"
#include "Localization/LiteralText.h"
#include "Platform/DesktopOpener.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QStandardPaths>
#include <QStylePainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace pelmot {

namespace {
struct StandardFolder {
    QStandardPaths::StandardLocation location;
    const char* englishName;
};
// The order is the order in the menu, and where two locations share a path, name takes the earlier
// entry.
constexpr std::array standardFolders{
    StandardFolder{QStandardPaths::DesktopLocation, "Desktop"},
    StandardFolder{QStandardPaths::DocumentsLocation, "Documents"},
    StandardFolder{QStandardPaths::DownloadLocation, "Downloads"},
    StandardFolder{QStandardPaths::PicturesLocation, "Pictures"},
};

QString standardPath(QStandardPaths::StandardLocation location)
{
    // The first path is cleaned so that name can compare it with its own cleaned path as plain
    // text.
    const QStringList paths = QStandardPaths::standardLocations(location);
    return paths.isEmpty() ? QString() : QDir::cleanPath(paths.first());
}
} // namespace

FolderMenu::FolderMenu(QWidget* parent)
    : QToolButton(parent)
    , m_chooser([this](const QUrl& start) -> std::optional<QUrl> {
        const std::optional<QString> chosen = FileDialogs::askFolder(this, start.toLocalFile());
        // Nothing chosen leaves the current folder alone and emits no signal.
        if (!chosen)
            return std::nullopt;
        return QUrl::fromLocalFile(*chosen);
    })
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this),
                      style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this)));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Must come before rebuildMenu, which fills menu(); dropDownOption also relies on the menu
    // being there.
    setMenu(new QMenu(this));
    rebuildMenu();
}

void FolderMenu::setUrl(const QUrl& url)
{
    m_url = url;
    // Kept apart from the button's text, which LiteralText may alter: dropDownOption draws and
    // measures this plain name.
    m_name = name(url);
    setText(LiteralText::title(m_name));
    setIcon(smallIcon(url));
    setToolTip(LiteralText::toolTip(url.toLocalFile()));
}

QStyleOptionComboBox FolderMenu::dropDownOption() const
{
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.editable = false;
    option.frame = true;
    option.currentText = m_name;
    option.currentIcon = icon();
    option.iconSize = iconSize();
    option.subControls = QStyle::SC_All;
    // Keeps the box looking pressed for as long as its menu is open, not just while the mouse
    // button is down.
    if (isDown() || menu()->isVisible()) {
        option.state |= QStyle::State_On | QStyle::State_Sunken;
        option.activeSubControls = QStyle::SC_ComboBoxArrow;
    }
    return option;
}

// Measured as a drop-down box measures an entry with an icon: the icon, a gap of 4 and the name,
// at least 14 high, with a point above and below.
QSize FolderMenu::sizeHint() const
{
    const QStyleOptionComboBox option = dropDownOption();
    const QFontMetrics metrics = fontMetrics();
    // With a 16 by 16 icon, a name 60 wide and a font 16.4 high, this gives 16 + 4 + 60 = 80 by
    // max(17, 14, 16) + 2 = 19; the style then adds its frame and arrow.
    const QSize label(option.iconSize.width() + 4 + metrics.boundingRect(m_name).width(),
                      std::max({int(std::ceil(QFontMetricsF(font()).height())), 14, option.iconSize.height()}) + 2);
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, label, this);
}

void FolderMenu::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    const QStyleOptionComboBox option = dropDownOption();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

QList<QUrl> FolderMenu::common()
{
    QList<QUrl> folders;
    for (const StandardFolder& folder : standardFolders)
        if (const QString path = standardPath(folder.location); !path.isEmpty())
            folders << QUrl::fromLocalFile(path);
    return folders;
}

QString FolderMenu::name(const QUrl& folder)
{
    const QString path = QDir::cleanPath(folder.toLocalFile());
    for (const StandardFolder& standard : standardFolders)
        if (path == standardPath(standard.location)) {
            const QString key = QStringLiteral("folder:") + QString::fromLatin1(standard.englishName);
            // An answer equal to the key counts as no translation, and the folder's own name is
            // used below.
            const QString translated = L(key);
            if (translated != key)
                return translated;
        }
    // "/data/shots/" was cleaned to "/data/shots" and gives "shots"; the root has no last part, so
    // its path is shown instead.
    const QString own = QFileInfo(path).fileName();
    return own.isEmpty() ? path : own;
}

QIcon FolderMenu::smallIcon(const QUrl& folder)
{
    static const QFileIconProvider provider;
    const QFileInfo info(folder.toLocalFile());
    // A folder that does not exist yet still gets the generic folder icon.
    return info.exists() ? provider.icon(info) : provider.icon(QFileIconProvider::Folder);
}

void FolderMenu::rebuildMenu()
{
    QMenu* entries = menu();
    // Entries are appended without clearing, so the menu is expected to be empty. Each action
    // keeps its own copy of the folder, as it outlives the loop.
    for (const QUrl& folder : common())
        entries->addAction(smallIcon(folder), LiteralText::title(name(folder)), this, [this, folder] { pick(folder); });
    entries->addSeparator();
    entries->addAction(L("Other…"), this, [this] {
        if (const std::optional<QUrl> chosen = m_chooser(m_url))
            pick(*chosen);
    });
    // Handed over as it is and never answered with a message: the folder may simply not exist yet,
    // as a fresh user's Desktop often does not, which is no fault of the file manager's.
    entries->addAction(L("Show in Folder"), this, [this] { platform::DesktopOpener::open(m_url, this, [] {}); });
}

void FolderMenu::pick(const QUrl& url)
{
    // Set before the signal, so that a receiver already finds the button showing the new folder.
    // Picking the current folder again emits too.
    setUrl(url);
    emit urlPicked(url);
}

} // namespace pelmot
