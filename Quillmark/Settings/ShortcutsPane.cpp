/*
 * Builds the settings page for global shortcuts: a card for the desktop's screenshot keys, a
 * scrolling list of commands under group headings, and a footer with a hint and a reset button.
 * The list is generated from one static table, whose order is the order on screen. The rows then
 * work directly on the shared ShortcutStore, held by reference, so the store must outlive the
 * pane. Conflict marks follow the store's conflictsChanged signal, while a reset also asks the
 * card to check itself.
 */
#include "Quillmark/Settings/ShortcutsPane.h"

#include "Localization/L10n.h"
#include "Platform/Symbols.h"
#include "Quillmark/Settings/PrefLayout.h"
#include "Quillmark/Settings/ShortcutRecorder.h"
#include "Quillmark/Settings/SystemKeysCard.h"
#include "Quillmark/Shared/ShortcutStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <vector>

namespace pelmot {

namespace {
// One heading of the list with its commands. The title stays a plain literal here and goes through
// L() only when header() builds the label.
struct Group {
    const char* title;
    const char* symbol;
    std::vector<AppCommand> commands;
};

// Built on the first call and kept for the life of the process. A command missing from this table
// gets no row in the pane.
const std::vector<Group>& groups()
{
    using enum AppCommand;
    static const std::vector<Group> all{
        {"General", "gearshape.fill", {allInOne, toggleDesktopIcons, openHistory, restoreRecentlyClosed}},
        {"Screenshots", "camera.fill",
         {captureArea, captureAreaCopy, captureAreaSave, captureAreaAnnotate, captureAreaPin, captureAreaUpload, capturePreviousArea, captureFullscreen,
          captureWindow, selfTimer, scrollingCapture, captureText, captureTextLineBreaks, captureTextSingleLine}},
        {"Recording", "video.fill", {recordScreen, recordGIF}},
        {"Tools", "wrench.and.screwdriver.fill", {openAnnotate, pinFromFile, openFromClipboard, pinFromClipboard}},
    };
    return all;
}

QWidget* header(const Group& group)
{
    auto* header = new QWidget;
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(20, 18, 20, 8);
    layout->setSpacing(8);
    auto* icon = new QLabel;
    icon->setPixmap(platform::Symbols::pixmap(QString::fromLatin1(group.symbol), 15, header->palette().color(QPalette::PlaceholderText)));
    auto* title = new QLabel(L(group.title));
    QFont font = title->font();
    font.setBold(true);
    // Titles are 15 points against a 13-point body text, so a 10-point system font gives about
    // 11.5.
    font.setPointSizeF(font.pointSizeF() * 15.0 / 13.0);
    title->setFont(font);
    layout->addWidget(icon);
    layout->addWidget(title);
    layout->addStretch(1);
    return header;
}

QWidget* commandRow(ShortcutStore& shortcuts, AppCommand command, bool tinted)
{
    auto* row = new QWidget;
    row->setFixedHeight(40);
    if (tinted) {
        // A plain child widget does not paint its palette's window colour by itself, so without
        // this the tint would not show.
        row->setAutoFillBackground(true);
        QPalette tint = row->palette();
        // A factor of 106 divides the brightness by 1.06: a grey of 240 becomes about 226.
        tint.setColor(QPalette::Window, tint.color(QPalette::Window).darker(106));
        row->setPalette(tint);
    }
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(36, 0, 40, 0);
    layout->addWidget(new QLabel(AppCommands::localizedTitle(command) + QLatin1Char(':')));
    layout->addStretch(1);
    auto* warning = new QLabel;
    warning->setPixmap(platform::Symbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 14, QColor(255, 149, 0)));
    warning->setToolTip(L("Another app already uses this shortcut"));
    auto showConflict = [&shortcuts, warning, command] { warning->setVisible(shortcuts.conflicts().contains(command)); };
    // The signal tells only of later changes, so the present conflicts are read once here.
    showConflict();
    // The label is the connection's context, so the connection ends with it and the lambda cannot
    // reach a deleted label.
    QObject::connect(&shortcuts, &ShortcutStore::conflictsChanged, warning, showConflict);
    layout->addWidget(warning);
    layout->addWidget(new ShortcutRecorder(shortcuts, command));
    return row;
}
} // namespace

ShortcutsPane::ShortcutsPane(ShortcutStore& shortcuts, SystemScreenshotShortcuts& system, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto* card = new SystemKeysCard(shortcuts, system);
    layout->addWidget(card);

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 10);
    rows->setSpacing(0);
    for (const Group& group : groups()) {
        rows->addWidget(header(group));
        rows->addWidget(PrefLayout::divider());
        // The stripes restart in each group, so every group's first row is tinted.
        for (std::size_t i = 0; i < group.commands.size(); ++i)
            rows->addWidget(commandRow(shortcuts, group.commands[i], i % 2 == 0));
    }
    auto* scroll = new QScrollArea;
    // QScrollArea takes ownership of the list, and wants its layout to be in place by now.
    scroll->setWidget(list);
    // Lets the list fill the width of the viewport, so that the stripes reach across and the
    // recorders line up at the right.
    scroll->setWidgetResizable(true);
    // The 24 command rows of 40 pixels come to 960 without the headings, so the list scrolls
    // instead of stretching the window.
    scroll->setFixedHeight(400);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll);

    auto* restore = new QPushButton(L("Restore Defaults"));
    restore->setObjectName(QStringLiteral("restoreDefaults"));
    // The defaults may equal what is there, so the card is not left to the change signal.
    connect(restore, &QPushButton::clicked, this, [&shortcuts, card] {
        shortcuts.restoreDefaults();
        card->check();
    });
    QWidget* note = PrefLayout::note(L("Click a shortcut and press new keys; Backspace clears it, Esc cancels."));
    // Wider than other notes, so that the hint keeps to one line where it can.
    note->setFixedWidth(420);
    auto* footer = new QHBoxLayout;
    footer->addWidget(note);
    footer->addStretch(1);
    footer->addWidget(restore);
    layout->addLayout(footer);
}

} // namespace pelmot
