/*
 * Turns a snapshot of application state into the rows of the status menu, as plain data with no
 * widget involved. build() sets the order of the groups and calls small helpers that make a
 * command, upload or capture row, each starting from entry(). A row pairs its action with a
 * payload where one is needed, and the view hands both to its handler. Keys are given twice: as a
 * key with modifiers for matching presses, and as text for display.
 */
#include "Quillmark/Shell/StatusMenuModel.h"

#include "Localization/L10n.h"
#include "Platform/GlobalHotKeys.h"
#include "Platform/KeyLabels.h"
#include "Quillmark/Shared/KeyNames.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>

namespace pelmot {

StatusMenuEntry StatusMenuEntry::separator()
{
    StatusMenuEntry result;
    result.isSeparator = true;
    return result;
}

MenuKeyEquivalent MenuKeyEquivalent::of(const HotKey& hotKey)
{
    return MenuKeyEquivalent{KeyNames::name(hotKey.keyCode), hotKey.carbonModifiers};
}

namespace StatusMenuModel {

namespace {
StatusMenuEntry entry(QString title, StatusMenuAction action, QVariant represented = {}, QString symbol = {})
{
    StatusMenuEntry result;
    result.title = std::move(title);
    result.action = action;
    result.representedObject = std::move(represented);
    result.symbol = std::move(symbol);
    return result;
}

StatusMenuEntry commandItem(AppCommand command, const StatusMenuState& state, std::optional<QString> keyEquivalent = std::nullopt)
{
    QString title = AppCommands::menuTitle(command);
    if (command == AppCommand::toggleDesktopIcons && state.desktopIconsHidden)
        title = L("Show Desktop Icons");
    StatusMenuEntry item = entry(title, StatusMenuAction::menuCommand, AppCommands::rawValue(command), AppCommands::symbol(command));
    if (keyEquivalent) {
        // A fixed key equivalent always wins over a stored hot key.
        item.keyEquivalent = *keyEquivalent;
        item.modifiers = Qt::ControlModifier;
        item.shortcutText = platform::KeyLabels::combination(platform::CarbonModifiers::control, keyEquivalent->toUpper());
    } else if (state.shortcutFor) {
        // The test above matters because calling an empty std::function throws.
        if (const auto shortcut = state.shortcutFor(command)) {
            // Only one-character keys are passed on for matching: A becomes a, while Print leaves
            // this empty and is shown through shortcutText alone.
            item.keyEquivalent = shortcut->keyName.size() == 1 ? shortcut->keyName.toLower() : QString();
            item.modifiers = modifiersFromCarbon(shortcut->carbonModifiers);
            item.shortcutText = platform::KeyLabels::combination(shortcut->carbonModifiers, shortcut->keyName);
        }
    }
    return item;
}

StatusMenuEntry uploadItem(const CloudUploadSummary& upload)
{
    // A kind other than these two exact strings gets the video symbol.
    const QString symbol = upload.kind == QLatin1String("screenshot") ? QStringLiteral("photo")
        : upload.kind == QLatin1String("gif")                         ? QStringLiteral("photo.stack")
                                                                      : QStringLiteral("video");
    StatusMenuEntry item = entry(shortenedTitle(upload.name), StatusMenuAction::copyUploadLink, upload.shareUrl, symbol);
    item.toolTip = L("Copy link");
    // The view lets a row with a submenu open that submenu and connects its handler to the child
    // rows, so each child carries the link itself.
    item.submenu = {entry(L("Copy Link"), StatusMenuAction::copyUploadLink, upload.shareUrl),
                    entry(L("Open in Browser"), StatusMenuAction::openUploadLink, upload.shareUrl)};
    return item;
}

StatusMenuEntry recentItem(const CaptureMedia& media)
{
    // Only the last suffix is removed: Shot 1.2.png becomes Shot 1.2.
    const QString name = QFileInfo(media.url.toLocalFile()).completeBaseName();
    StatusMenuEntry item = entry(shortenedTitle(name), StatusMenuAction::restoreRecent, media.url,
                                 media.kind() == CaptureMedia::Kind::screenshot ? QStringLiteral("photo") : QStringLiteral("video"));
    // While the picture table has no entry for this URL, the view draws the symbol instead.
    item.thumbnailURL = media.url;
    switch (media.kind()) {
    case CaptureMedia::Kind::gif:
        item.badge = QStringLiteral("GIF");
        break;
    case CaptureMedia::Kind::video:
        item.badge = media.duration.value_or(L("Video"));
        break;
    case CaptureMedia::Kind::screenshot:
        break;
    }
    item.submenu = {entry(L("Open"), StatusMenuAction::openRecent, media.url),
                    entry(L("Copy"), StatusMenuAction::copyRecent, media.url),
                    entry(L("Show in Folder"), StatusMenuAction::revealRecent, media.url),
                    entry(L("Annotate"), StatusMenuAction::annotateRecent, media.url)};
    return item;
}
} // namespace

QString shortenedTitle(const QString& title)
{
    // Count user-perceived characters so that no accent or emoji is cut in half.
    QList<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, title);
    // The finder starts at position 0 and reports where each character ends, so index 0 holds the
    // end of the first character and index 13 the end of the 14th.
    for (qsizetype position = finder.toNextBoundary(); position != -1; position = finder.toNextBoundary())
        boundaries.append(position);
    const qsizetype characters = boundaries.size();
    // 30 characters stay as they are, while 31 become 29: 14, the ellipsis and 14.
    if (characters < 31)
        return title;
    const qsizetype headEnd = boundaries.at(13);
    // With 31 characters this is index 16, the end of the 17th, which leaves characters 18 to 31
    // as the tail.
    const qsizetype tailStart = boundaries.at(characters - 15);
    return title.left(headEnd) + QStringLiteral("…") + title.mid(tailStart);
}

// Each bit is tested by itself, so masks combine: 2560 is 2048 + 512 and gives Alt with Shift.
// Bits not tested here are ignored.
Qt::KeyboardModifiers modifiersFromCarbon(quint32 carbon)
{
    // Menus use Qt's names: on X11 ⌘ is the Super (Meta) key.
    Qt::KeyboardModifiers result;
    if (carbon & 256)
        result |= Qt::MetaModifier;
    if (carbon & 2048)
        result |= Qt::AltModifier;
    if (carbon & 512)
        result |= Qt::ShiftModifier;
    if (carbon & 4096)
        result |= Qt::ControlModifier;
    return result;
}

// mid() stops at the end of a shorter list, so three captures give three and an empty history
// gives none.
QList<CaptureMedia> recentCaptures(const QList<CaptureMedia>& history) { return history.mid(0, recentCount); }

std::vector<StatusMenuEntry> build(const StatusMenuState& state)
{
    std::vector<StatusMenuEntry> menu;
    if (state.readyUpdateVersion) {
        menu.push_back(entry(L("Install Update — Pelmot %@…", *state.readyUpdateVersion), StatusMenuAction::installUpdate,
                             {}, QStringLiteral("arrow.down.circle.fill")));
        menu.push_back(StatusMenuEntry::separator());
    }
    for (AppCommand command : {AppCommand::allInOne, AppCommand::captureArea, AppCommand::capturePreviousArea,
                               AppCommand::captureFullscreen, AppCommand::captureWindow, AppCommand::scrollingCapture,
                               AppCommand::selfTimer, AppCommand::captureText, AppCommand::recordScreen})
        menu.push_back(commandItem(command, state));
    menu.push_back(StatusMenuEntry::separator());
    menu.push_back(commandItem(AppCommand::toggleDesktopIcons, state));
    menu.push_back(StatusMenuEntry::separator());
    menu.push_back(commandItem(AppCommand::openAnnotate, state));
    menu.push_back(commandItem(AppCommand::pinFromFile, state));
    menu.push_back(StatusMenuEntry::separator());
    menu.push_back(commandItem(AppCommand::openHistory, state));
    menu.push_back(StatusMenuEntry::separator());

    // Uploads take the place of the captures rather than joining them. With no uploads in the
    // list, the row for viewing all of them still appears.
    if (state.cloudSignedIn && state.showRecentUploads) {
        for (const CloudUploadSummary& upload : state.recentUploads)
            menu.push_back(uploadItem(upload));
        menu.push_back(entry(L("View All Uploads…"), StatusMenuAction::openUploads));
        menu.push_back(StatusMenuEntry::separator());
    } else {
        const QList<CaptureMedia> recent = recentCaptures(state.history);
        for (const CaptureMedia& media : recent)
            menu.push_back(recentItem(media));
        // The group above already ended with a separator, so an empty list must not add a second
        // one next to it.
        if (!recent.isEmpty())
            menu.push_back(StatusMenuEntry::separator());
    }

    menu.push_back(entry(L("About Pelmot…"), StatusMenuAction::openAbout));
    StatusMenuEntry check = entry(state.checkingForUpdates ? L("Checking for Updates…") : L("Check for Updates…"),
                                  StatusMenuAction::checkForUpdates);
    // While a check runs the row stays visible as a status line but cannot be chosen, so it starts
    // no second check.
    check.enabled = !state.checkingForUpdates;
    menu.push_back(check);
    menu.push_back(commandItem(AppCommand::openSettings, state, QStringLiteral(",")));
    menu.push_back(StatusMenuEntry::separator());
    StatusMenuEntry quit = entry(L("Quit"), StatusMenuAction::quit);
    // Quit has its own action instead of a command, so its key is set by hand: lower case for
    // matching, as in commandItem(), and upper case for display.
    quit.keyEquivalent = QStringLiteral("q");
    quit.modifiers = Qt::ControlModifier;
    quit.shortcutText = platform::KeyLabels::combination(platform::CarbonModifiers::control, QStringLiteral("Q"));
    menu.push_back(quit);
    return menu;
}

} // namespace StatusMenuModel
} // namespace pelmot
