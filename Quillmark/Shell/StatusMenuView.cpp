#include "Quillmark/Shell/StatusMenuView.h"

#include "Localization/LiteralText.h"
#include "Platform/KeyboardLayout.h"
#include "Platform/Symbols.h"
#include "Quillmark/Shared/KeyNames.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace pelmot::StatusMenuView {

namespace {
constexpr QSize thumbnailSize(40, 27);

// The style's small icon size suits the symbols, and shrinks a capture's picture to a blur. This
// menu shows its pictures at their own size in a column wide enough for them; an item with a
// symbol keeps the style's icon and the height that goes with it.
class PictureMenuStyle final : public QProxyStyle {
public:
    static constexpr auto name = "pictureMenuStyle";

    PictureMenuStyle() { setObjectName(QString::fromLatin1(name)); }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric != PM_SmallIconSize)
            return QProxyStyle::pixelMetric(metric, option, widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // Asked without an item, the menu sizes the column that holds every item's icon.
        if (!item || isPicture(item->icon))
            return thumbnailSize.width();
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type != CT_MenuItem || !item || item->icon.isNull())
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        // The menu made every item with an icon as tall as the widest icon; each is as tall as
        // its own icon and text.
        const int icon = isPicture(item->icon) ? thumbnailSize.height() : QProxyStyle::pixelMetric(PM_SmallIconSize, option, widget);
        const QSize contents(size.width(), std::max(item->fontMetrics.height(), icon));
        return QProxyStyle::sizeFromContents(type, option, contents, widget);
    }

private:
    // The symbols are square; a capture's picture is wider than it is tall.
    static bool isPicture(const QIcon& icon)
    {
        const QList<QSize> sizes = icon.availableSizes();
        return !sizes.isEmpty() && sizes.first().width() > sizes.first().height();
    }
};

// Qt has no key code for most punctuation by name; the menu only mirrors one-character keys.
QKeySequence keySequence(const StatusMenuEntry& entry)
{
    if (entry.keyEquivalent.isEmpty())
        return {};
    const QKeySequence key(entry.keyEquivalent.toUpper());
    if (key.isEmpty())
        return {};
    return QKeySequence(key[0].key() | entry.modifiers);
}

// The pressed key as the menu names its key equivalents: by the key's label, so that under a
// Cyrillic layout the key labelled Q is Q.
QKeyCombination pressedKey(const QKeyEvent& event)
{
    int key = platform::latinKey(event);
    if (const auto virtualKeyCode = platform::KeyboardLayout::system().virtualKeyCode(event.nativeScanCode())) {
        // Shift turns 4 into $, yet Alt+Shift+4 is what the menu shows.
        const QKeySequence named(KeyNames::name(*virtualKeyCode));
        if (!named.isEmpty())
            key = named[0].key();
    }
    return QKeyCombination(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(key));
}

// An open menu takes the keyboard from the global hot keys and from the application's shortcuts,
// so its items' key equivalents act through the menu itself: the menu closes, then the item runs.
// An open submenu takes the keyboard from the menu in turn, so it answers the same keys.
class KeyEquivalents final : public QObject {
public:
    // The menu is filled again each time it opens, but filtered once.
    static constexpr auto name = "keyEquivalents";

    explicit KeyEquivalents(QMenu& menu)
        : QObject(&menu)
        , m_menu(menu)
    {
        setObjectName(QString::fromLatin1(name));
        menu.installEventFilter(this);
    }

    // Submenus are made with each filling; filtering one twice is filtering it once.
    void watchSubmenus(const QMenu& menu)
    {
        for (QAction* action : menu.actions())
            if (QMenu* submenu = action->menu()) {
                submenu->installEventFilter(this);
                watchSubmenus(*submenu);
            }
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !qobject_cast<QMenu*>(watched))
            return false;
        QAction* action = find(m_menu, pressedKey(*static_cast<QKeyEvent*>(event)));
        if (!action)
            return false;
        close(m_menu);
        action->trigger();
        return true;
    }

private:
    static QAction* find(const QMenu& menu, QKeyCombination pressed)
    {
        for (QAction* action : menu.actions()) {
            if (!action->isEnabled())
                continue;
            if (const QMenu* submenu = action->menu()) {
                if (QAction* found = find(*submenu, pressed))
                    return found;
            } else if (const QKeySequence shortcut = action->shortcut(); !shortcut.isEmpty() && shortcut[0] == pressed) {
                return action;
            }
        }
        return nullptr;
    }

    static void close(QMenu& menu)
    {
        for (QAction* action : menu.actions())
            if (QMenu* submenu = action->menu(); submenu && submenu->isVisible())
                close(*submenu);
        menu.hide();
    }

    QMenu& m_menu;
};

void addEntry(QMenu& menu, const StatusMenuEntry& entry, const QHash<QUrl, QImage>& thumbnails, const Handler& handler)
{
    if (entry.isSeparator) {
        menu.addSeparator();
        return;
    }
    // A tray menu has no item badges; the badge follows the title instead. Titles name files,
    // uploads and versions as they came.
    QString text = LiteralText::title(entry.badge.isEmpty() ? entry.title : QStringLiteral("%1   %2").arg(entry.title, entry.badge));
    // After a tab the menu shows our own key text in place of Qt's, which says "Meta" for Super
    // and cannot name Print.
    if (!entry.shortcutText.isEmpty())
        text += u'\t' + entry.shortcutText;
    QAction* action = nullptr;
    if (!entry.submenu.empty()) {
        QMenu* submenu = menu.addMenu(text);
        for (const StatusMenuEntry& child : entry.submenu)
            addEntry(*submenu, child, thumbnails, handler);
        action = submenu->menuAction();
    } else {
        action = menu.addAction(text);
        const StatusMenuAction what = entry.action;
        const QVariant payload = entry.representedObject;
        QObject::connect(action, &QAction::triggered, &menu, [handler, what, payload] { handler(what, payload); });
    }
    if (entry.thumbnailURL && thumbnails.contains(*entry.thumbnailURL))
        action->setIcon(QIcon(QPixmap::fromImage(thumbnails.value(*entry.thumbnailURL))));
    else if (!entry.symbol.isEmpty())
        action->setIcon(platform::Symbols::icon(entry.symbol, 16));
    action->setEnabled(entry.enabled);
    action->setToolTip(entry.toolTip);
    action->setData(entry.representedObject);
    action->setShortcut(keySequence(entry));
    action->setShortcutContext(Qt::WidgetShortcut);
}
} // namespace

void populate(QMenu& menu, const std::vector<StatusMenuEntry>& entries, const QHash<QUrl, QImage>& thumbnails,
              const Handler& handler)
{
    menu.clear();
    menu.setToolTipsVisible(true);
    if (!menu.findChild<QProxyStyle*>(QString::fromLatin1(PictureMenuStyle::name), Qt::FindDirectChildrenOnly)) {
        // A widget does not own the style it is given.
        auto* style = new PictureMenuStyle;
        style->setParent(&menu);
        menu.setStyle(style);
    }
    auto* keys = static_cast<KeyEquivalents*>(menu.findChild<QObject*>(QString::fromLatin1(KeyEquivalents::name), Qt::FindDirectChildrenOnly));
    if (!keys)
        keys = new KeyEquivalents(menu);
    for (const StatusMenuEntry& entry : entries)
        addEntry(menu, entry, thumbnails, handler);
    keys->watchSubmenus(menu);
}

QImage recentThumbnail(const QImage& thumbnail, double scale)
{
    const QSizeF size(thumbnailSize);
    QImage result((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(scale);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r(QPointF(0, 0), size);
    QPainterPath frame;
    frame.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.setClipPath(frame);
    const double aspect = thumbnail.width() / std::max(1.0, double(thumbnail.height()));
    QRectF target;
    if (aspect > r.width() / r.height()) {
        const double width = r.height() * aspect;
        target = QRectF(r.center().x() - width / 2, r.top(), width, r.height());
    } else {
        const double height = r.width() / aspect;
        target = QRectF(r.left(), r.center().y() - height / 2, r.width(), height);
    }
    painter.drawImage(target, thumbnail);
    painter.setClipping(false);
    painter.setPen(QPen(QGuiApplication::palette().color(QPalette::Mid), 1));
    painter.drawPath(frame);
    painter.end();
    return result;
}

} // namespace pelmot::StatusMenuView
