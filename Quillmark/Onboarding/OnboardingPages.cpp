/*
 * Builds the guide's pages as plain widget trees, each put together by column(), which stacks the
 * items and hands them to the page as children. The pages hold no settings: what they show comes
 * from the probes, the shortcut store, the desktop's shortcut state and the login entry. The
 * permission rows ask again on a timer, and the key list follows the store's signal. Handlers are
 * tied to widgets of their page, so they end when the page is deleted. The store and the shortcut
 * state are held by reference and must outlive the page.
 */
#include "Quillmark/Onboarding/OnboardingPages.h"

#include "Localization/L10n.h"
#include "Platform/Symbols.h"
#include "Quillmark/Onboarding/LoginItemToggle.h"
#include "Quillmark/Onboarding/Permission.h"
#include "Quillmark/Onboarding/Relauncher.h"
#include "Quillmark/Onboarding/ScreenshotKeysTakeover.h"
#include "Quillmark/Onboarding/SystemScreenshotShortcuts.h"
#include "Quillmark/Shared/ShortcutStore.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <memory>
#include <vector>

namespace pelmot::OnboardingPages {

namespace {
// A palette role, so the grey follows the light or dark theme; the green below is fixed.
constexpr auto secondary = "color: palette(placeholder-text);";
constexpr auto green = "color: #2e9e44;";

QLabel* text(const QString& content, const char* style = secondary, bool centred = false)
{
    auto* label = new QLabel(content);
    label->setWordWrap(true);
    label->setStyleSheet(QString::fromLatin1(style));
    if (centred)
        label->setAlignment(Qt::AlignHCenter);
    return label;
}

QLabel* heading(const QString& content, int points, bool centred = false)
{
    auto* label = new QLabel(content);
    label->setWordWrap(true);
    if (centred)
        label->setAlignment(Qt::AlignHCenter);
    QFont font = label->font();
    font.setPointSize(points);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The rounded, lightly filled box behind the permission and key lists.
QFrame* panel()
{
    // The name ties the style rule to this frame. A rule without a selector would pass to the
    // labels inside and give each its own box.
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("panel"));
    frame->setStyleSheet(QStringLiteral("#panel { background: rgba(128, 128, 128, 0.1); border-radius: 10px; }"));
    return frame;
}

// Stacks `items` from top to bottom and returns the page that owns them. Only the horizontal and
// vertical centre flags of `alignment` matter; any other value gives a page filled from the top
// left.
QWidget* column(int spacing, Qt::Alignment alignment, std::initializer_list<QWidget*> items)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // With Qt::AlignCenter the stretches above and below are equal, so the items sit in the
    // middle. With Qt::AlignLeft this one is 0 and the spare height all goes to the stretch at the
    // end.
    layout->addStretch(alignment & Qt::AlignVCenter ? 1 : 0);
    for (QWidget* item : items) {
        // Wrapped text takes the full width and centres its own lines; aligned in the layout it
        // would be squeezed to its narrowest.
        const auto* label = qobject_cast<QLabel*>(item);
        // An icon label does not wrap, so on a centred page it takes the row below like a button
        // does. On a left-aligned page every item is added directly and may fill the width.
        if ((label && label->wordWrap()) || !(alignment & Qt::AlignHCenter)) {
            layout->addWidget(item);
            continue;
        }
        // Anything else is centred between two stretches of a row, not by the column's alignment:
        // the column would work out its height for the column's whole width, too little for
        // wrapped text inside it, such as a message under a toggle.
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(item);
        row->addStretch(1);
        layout->addLayout(row);
    }
    layout->addStretch(1);
    return page;
}

// Buttons side by side where the page is wide enough for all of them, else one above the other:
// a button is never cut, whatever the length of its text in the interface language.
class ButtonRow : public QWidget {
public:
    explicit ButtonRow(std::initializer_list<QPushButton*> buttons)
        : m_buttons(buttons)
        , m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
    {
        m_layout->setContentsMargins(0, 0, 0, 0);
        // The alignment keeps each button at its own width; without it, stacked buttons would
        // stretch across the whole row.
        for (QPushButton* button : m_buttons)
            m_layout->addWidget(button, 0, Qt::AlignLeft);
        // Takes the spare room in either direction: to the right of buttons side by side, below
        // stacked ones.
        m_layout->addStretch(1);
    }

    // As narrow as the widest button: below the buttons' width together the row stacks them.
    QSize minimumSizeHint() const override
    {
        // The height comes from the layout as it now stands. Its width is thrown away because side
        // by side it covers all the buttons together, and a parent honouring that would never make
        // the row narrow enough to stack.
        QSize size = QWidget::minimumSizeHint();
        size.setWidth(0);
        for (const QPushButton* button : m_buttons)
            size.setWidth(std::max(size.width(), button->minimumSizeHint().width()));
        return size;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Two buttons of 180 and 160 with a spacing of 6 need 6 * 1 + 180 + 160 = 346: a row 346
        // wide keeps them side by side, one of 345 stacks them. A style without a uniform spacing
        // reports -1, which counts as 0 here.
        int sideBySide = std::max(0, m_layout->spacing()) * (int(m_buttons.size()) - 1);
        for (const QPushButton* button : m_buttons)
            sideBySide += button->sizeHint().width();
        const auto direction = sideBySide <= width() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        // Only a real switch touches the layout, so ordinary resizes cause no further layout pass.
        // Stacked buttons need more height than a single line, and updateGeometry() makes the
        // parent ask for the new size.
        if (direction != m_layout->direction()) {
            m_layout->setDirection(direction);
            updateGeometry();
        }
    }

private:
    std::vector<QPushButton*> m_buttons;
    QBoxLayout* m_layout;
};

// The power symbol, drawn because not every font carries its character.
QPixmap powerSymbol(const QColor& colour)
{
    const qreal ratio = qApp->devicePixelRatio();
    // The pixmap is sized in device pixels while the drawing stays in a 64 by 64 square: at a
    // ratio of 2 it has 128 by 128 pixels. The ratio must be set before the painter opens, or the
    // symbol would fill only a quarter of the area.
    QPixmap pixmap(QSize(64, 64) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 5, Qt::SolidLine, Qt::RoundCap));
    // The pen is 5 wide and reaches 2.5 beyond the outline, so the ring covers 1.5 to 62.5 and is
    // not clipped at the edge.
    painter.drawEllipse(QRectF(4, 4, 56, 56));
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. The arc starts
    // at 120° and runs 300° to 420°, which is 60°, leaving a gap of 60° at the top for the stroke
    // drawn next.
    painter.drawArc(QRectF(18, 20, 28, 28), 120 * 16, 300 * 16);
    painter.drawLine(QPointF(32, 14), QPointF(32, 32));
    return pixmap;
}

// One permission with its symbol, texts and live status. `probes` is copied into the refresh
// function, so the row does not depend on the caller's object once it is made.
QWidget* permissionRow(Permission permission, const PermissionProbes& probes)
{
    const PermissionInfo info = permissionInfo(permission);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    auto* symbol = new QLabel;
    symbol->setObjectName(QStringLiteral("symbol"));
    // A fixed width makes the titles of all rows start at the same place, however wide their
    // symbols are.
    symbol->setFixedWidth(28);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(platform::Symbols::pixmap(QString::fromLatin1(info.symbolName), 18,
                                                symbol->palette().color(QPalette::WindowText), qApp->devicePixelRatio()));
    layout->addWidget(symbol);
    auto* title = new QLabel(L(info.title));
    QFont semibold = title->font();
    semibold.setWeight(QFont::DemiBold);
    title->setFont(semibold);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    titleLine->addWidget(title);
    if (info.required) {
        auto* badge = new QLabel(L("Required"));
        badge->setStyleSheet(QStringLiteral("background: rgba(255, 149, 0, 0.25); border-radius: 6px; padding: 1px 5px; font-size: 10px; font-weight: 600;"));
        titleLine->addWidget(badge);
    }
    titleLine->addStretch(1);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addLayout(titleLine);
    auto* subtitle = text(L(info.subtitle));
    // Replaces the style set by text() as a whole, which is why the colour is given again beside
    // the smaller size.
    subtitle->setStyleSheet(QStringLiteral("color: palette(placeholder-text); font-size: 11px;"));
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);
    auto* status = new QLabel;
    status->setObjectName(QStringLiteral("status"));
    layout->addWidget(status);
    // Read again on every tick: a grant made outside the program shows up without any action here.
    // A probe may wait for another process (the audio server), so it runs off the main thread, and
    // a tick that finds the previous probe still running lets it finish.
    auto probing = std::make_shared<bool>(false);
    // The flag is shared because the function is copied into the timer's connection, and each copy
    // must see the same value. It is read and written on the main thread only, so it needs no
    // lock.
    auto refresh = [status, permission, probes, probing] {
        if (*probing)
            return;
        *probing = true;
        // As a child of the label, the watcher goes with the page: a probe that ends later finds
        // nobody to report to and touches no deleted widget.
        auto* watcher = new QFutureWatcher<bool>(status);
        // Connected before the future is set, so that even a probe that ends at once is reported.
        QObject::connect(watcher, &QFutureWatcher<bool>::finished, status, [status, watcher, probing] {
            *probing = false;
            const bool granted = watcher->result();
            status->setText(granted ? QStringLiteral("✓ ") + L("Granted") : L("Not available"));
            status->setStyleSheet(QString::fromLatin1(granted ? green : secondary));
            watcher->deleteLater();
        });
        // The task carries its own copy of the probes, as it may still be running after the row is
        // gone.
        watcher->setFuture(QtConcurrent::run([probes, permission] { return probes.isGranted(permission); }));
    };
    // Asks at once; otherwise the status would stay blank for the first second.
    refresh();
    auto* timer = new QTimer(row);
    QObject::connect(timer, &QTimer::timeout, row, refresh);
    timer->start(1000);
    return row;
}
} // namespace

QWidget* welcome()
{
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->setPixmap(QApplication::windowIcon().pixmap(128, 128));
    // Holds the place at 128 by 128 even when the icon has only a smaller picture to give.
    icon->setFixedSize(128, 128);
    auto* pitch = text(L("Screenshots, screen recordings, GIFs, annotation, scrolling capture and text recognition — all from the tray."), secondary, true);
    // Narrower than the page, as the lines read better short.
    pitch->setContentsMargins(50, 0, 50, 0);
    auto* next = text(L("The next steps grant the permissions Pelmot needs and set up your shortcuts."), secondary, true);
    return column(16, Qt::AlignCenter, {icon, heading(L("Welcome to Pelmot"), 28, true), pitch, next});
}

QWidget* permissions(const PermissionProbes& probes)
{
    QFrame* list = panel();
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (Permission permission : allPermissions) {
        // A line goes before each row but the first, so none ends up at the top or bottom edge of
        // the panel.
        if (permission != allPermissions.front()) {
            auto* divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 0.3);"));
            rows->addWidget(divider);
        }
        QWidget* row = permissionRow(permission, probes);
        row->setObjectName(QStringLiteral("permission%1").arg(int(permission)));
        rows->addWidget(row);
    }
    auto* restart = new QPushButton(L("Restart Pelmot"));
    QObject::connect(restart, &QPushButton::clicked, restart, [] { Relauncher::relaunch(); });
    // On a left-aligned page column() would stretch a bare button over the full width. Inside this
    // row the stretch takes that room and the button stays at its own size on the right.
    auto* restartRow = new QWidget;
    auto* restartLayout = new QHBoxLayout(restartRow);
    restartLayout->setContentsMargins(0, 0, 0, 0);
    restartLayout->addStretch(1);
    restartLayout->addWidget(restart);
    return column(14, Qt::AlignLeft,
        {heading(L("Permissions"), 24),
         text(L("Pelmot checks what this desktop allows. A missing part has to be added to the system; some changes apply after Pelmot restarts.")),
         list, restartRow});
}

// The click and signal handlers keep references to `store` and `system`, so both must live longer
// than the page.
QWidget* shortcuts(ShortcutStore& store, SystemScreenshotShortcuts& system)
{
    QFrame* keys = panel();
    auto* grid = new QGridLayout(keys);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(0, 60);
    grid->setColumnStretch(1, 1);
    // The store's keys, not the take-over's: the page stays right whatever the user has changed.
    std::vector<AppCommand> commands;
    for (const ScreenshotKeysTakeover::Binding& binding : ScreenshotKeysTakeover::mapping)
        commands.push_back(binding.command);
    // Area capture is added after the commands of the take-over, so it is the last row of the
    // list.
    commands.push_back(AppCommand::captureArea);
    std::vector<QLabel*> keyLabels;
    for (int row = 0; row < int(commands.size()); ++row) {
        auto* key = new QLabel;
        key->setObjectName(QStringLiteral("key:") + AppCommands::rawValue(commands[size_t(row)]));
        QFont semibold = key->font();
        semibold.setWeight(QFont::DemiBold);
        key->setFont(semibold);
        keyLabels.push_back(key);
        grid->addWidget(key, row, 0);
        grid->addWidget(new QLabel(AppCommands::localizedTitle(commands[size_t(row)])), row, 1);
    }
    auto* done = new QLabel;
    // The vectors are captured by value because they are gone when this function returns; the same
    // index joins a command to its label. The confirmation is rewritten here too, even while
    // hidden, so it names the current keys whenever it appears.
    const auto showKeys = [&store, commands, keyLabels, done] {
        for (size_t i = 0; i < commands.size(); ++i) {
            const std::optional<HotKey> hotKey = store.hotKey(commands[i]);
            keyLabels[i]->setText(hotKey ? hotKey->displayString() : QStringLiteral("—"));
        }
        done->setText(QStringLiteral("✓ ") + L("Done. Pelmot now owns %@.", ScreenshotKeysTakeover::currentKeys(store)));
    };
    showKeys();
    QObject::connect(&store, &ShortcutStore::hotKeysChanged, keys, showKeys);
    done->setObjectName(QStringLiteral("takeoverDone"));
    done->setStyleSheet(QString::fromLatin1(green));
    done->hide();
    auto* state = text(QString());
    state->setObjectName(QStringLiteral("systemState"));
    // Availability is tested first, so a desktop that gives no control over its keys is never
    // described as having them on or off.
    auto showState = [state, &system] {
        state->setText(!system.available() ? L("This desktop does not let Pelmot turn its screenshot shortcuts off.")
                : system.anyEnabled()      ? L("The desktop’s screenshot keys are on.")
                                           : L("The desktop’s screenshot keys are off."));
    };
    showState();
    auto* take = new QPushButton(L("Use Pelmot for the Screenshot Keys"));
    take->setObjectName(QStringLiteral("takeover"));
    // The guide's window has its own default button, so neither button here takes that role.
    take->setDefault(false);
    take->setAutoDefault(false);
    take->setEnabled(system.available());
    // The take-over comes first because showState() reads the desktop's state anew. The
    // confirmation's wording is left to showKeys.
    QObject::connect(take, &QPushButton::clicked, take, [&store, &system, done, showState] {
        ScreenshotKeysTakeover::apply(store, system);
        showState();
        done->show();
    });
    auto* keep = new QPushButton(L("Keep Current Shortcuts"));
    keep->setObjectName(QStringLiteral("keepShortcuts"));
    keep->setAutoDefault(false);
    // Only hides the confirmation: it changes no shortcut and does not undo a take-over already
    // made.
    QObject::connect(keep, &QPushButton::clicked, done, &QWidget::hide);
    auto* buttons = new ButtonRow({take, keep});
    buttons->setObjectName(QStringLiteral("takeoverButtons"));
    return column(14, Qt::AlignLeft,
        {heading(L("Shortcuts"), 24),
         // Where the desktop's keys cannot be taken, offering them would promise what the disabled
         // button cannot do: what holds there are Pelmot's own keys in the list.
         text(system.available() ? L("Make Pelmot your screenshot tool: turn off the desktop’s screenshot keys and use %@ for Pelmot instead.",
                                     ScreenshotKeysTakeover::desktopKeys())
                                 : L("Pelmot takes your screenshots and recordings with the shortcuts below.")),
         keys, done, buttons, state,
         text(L("If another screenshot app is still running it keeps these keys; quit it first. You can change every shortcut later in Settings → Shortcuts."))});
}

QWidget* startup()
{
    auto* symbol = new QLabel;
    // The colour is fixed into the pixmap when the page is made; a later change of theme does not
    // recolour it.
    symbol->setPixmap(powerSymbol(symbol->palette().color(QPalette::Highlight)));
    auto* footer = text(L("Find Pelmot in the tray. Everything is in its menu and in Settings."), secondary, true);
    // The margin adds to the column's spacing of 16, which sets the footer 36 below the toggle.
    footer->setContentsMargins(0, 20, 0, 0);
    return column(16, Qt::AlignCenter,
        {symbol, heading(L("Start at login"), 24, true), text(L("Keep Pelmot ready in the tray after you restart your computer."), secondary, true),
         new LoginItemToggle("Start Pelmot at login"), footer});
}

} // namespace pelmot::OnboardingPages
