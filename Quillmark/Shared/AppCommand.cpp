/*
 * Answers lookups about commands from one constant table that pairs each command with its
 * identifier, English title, symbol name and optional menu wording. Going from a command to its
 * data is an index by the enum's numeric value, so the table's order has to match the declaration.
 * Going back from an identifier is a scan. Titles stay in English here and pass through L when a
 * menu or localized title is asked for.
 */
#include "Quillmark/Shared/AppCommand.h"

#include "Localization/L10n.h"

namespace pelmot::AppCommands {

namespace {
struct CommandInfo {
    AppCommand command;
    const char* rawValue;
    const char* title;
    const char* symbol;
    const char* menuText; // nullptr: the menu shows the title
};

// Row k must describe the command whose enum value is k: captureWindow has value 9 and stands in
// the tenth row. A new command needs its row at the matching place and a higher count; a row too
// few would leave a last entry with null strings.
constexpr CommandInfo table[count] = {
    {AppCommand::allInOne, "all-in-one", "All-In-One", "1.circle", nullptr},
    {AppCommand::captureArea, "capture-area", "Capture Area", "rectangle.dashed", nullptr},
    {AppCommand::captureAreaCopy, "capture-area-copy", "Capture Area & Copy to Clipboard", "doc.on.clipboard", nullptr},
    {AppCommand::captureAreaSave, "capture-area-save", "Capture Area & Save", "square.and.arrow.down", nullptr},
    {AppCommand::captureAreaAnnotate, "capture-area-annotate", "Capture Area & Annotate", "pencil", nullptr},
    {AppCommand::captureAreaPin, "capture-area-pin", "Capture Area & Pin to the Screen", "pin", nullptr},
    {AppCommand::captureAreaUpload, "capture-area-upload", "Capture Area & Upload to Cloud", "icloud.and.arrow.up", nullptr},
    {AppCommand::capturePreviousArea, "capture-previous-area", "Capture Previous Area", "arrow.clockwise", nullptr},
    {AppCommand::captureFullscreen, "capture-fullscreen", "Capture Fullscreen", "display", nullptr},
    {AppCommand::captureWindow, "capture-window", "Capture Window", "macwindow", nullptr},
    {AppCommand::selfTimer, "self-timer", "Self-Timer", "timer", nullptr},
    {AppCommand::scrollingCapture, "scrolling-capture", "Scrolling Capture", "arrow.down", nullptr},
    {AppCommand::captureText, "capture-text", "Capture Text", "text.viewfinder", "Capture Text (OCR)"},
    {AppCommand::captureTextLineBreaks, "capture-text-line-breaks", "Capture Text With Line Breaks", "text.alignleft", nullptr},
    {AppCommand::captureTextSingleLine, "capture-text-single-line", "Capture Text Without Line Breaks", "text.justify", nullptr},
    {AppCommand::recordScreen, "record-screen", "Record Screen", "video", nullptr},
    {AppCommand::recordGIF, "record-gif", "Record GIF", "photo.stack", nullptr},
    {AppCommand::toggleDesktopIcons, "toggle-desktop-icons", "Hide Desktop Icons", "eye.slash", nullptr},
    {AppCommand::openHistory, "open-history", "Capture History", "clock.arrow.circlepath", "Capture History…"},
    {AppCommand::restoreRecentlyClosed, "restore-recently-closed", "Restore Recently Closed File", "arrow.counterclockwise", nullptr},
    {AppCommand::openAnnotate, "open-annotate", "Open Annotation Tool", "pencil", "Open…"},
    {AppCommand::openFromClipboard, "open-from-clipboard", "Open from Clipboard", "doc.on.clipboard", nullptr},
    {AppCommand::pinFromClipboard, "pin-from-clipboard", "Pin from Clipboard", "pin", nullptr},
    {AppCommand::pinFromFile, "pin", "Pin to the Screen", "pin", "Pin to the Screen…"},
    {AppCommand::openSettings, "open-settings", "Settings…", "gearshape", nullptr},
};

// Does not check the range or compare the row's own command, so it relies on a declared enum value
// and on the table's order.
const CommandInfo& info(AppCommand command) { return table[static_cast<int>(command)]; }
} // namespace

const std::array<AppCommand, count>& allCases()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::array<AppCommand, count> cases = [] {
        std::array<AppCommand, count> result{};
        for (int i = 0; i < count; ++i)
            result[size_t(i)] = table[i].command;
        return result;
    }();
    return cases;
}

const std::array<AppCommand, 24>& configurable()
{
    static const std::array<AppCommand, 24> commands = [] {
        std::array<AppCommand, 24> result{};
        size_t n = 0;
        // Values 0 to 20 give 21 commands, and the three added below fill the array's 24 places
        // exactly. A command inserted before openAnnotate lengthens this run, so the array size
        // must grow with it.
        for (int i = 0; i <= static_cast<int>(AppCommand::openAnnotate); ++i)
            result[n++] = static_cast<AppCommand>(i);
        // These three are written out because pinFromFile comes first here but last of the three
        // in the enum. openSettings is left out.
        result[n++] = AppCommand::pinFromFile;
        result[n++] = AppCommand::openFromClipboard;
        result[n++] = AppCommand::pinFromClipboard;
        return result;
    }();
    return commands;
}

QString rawValue(AppCommand command) { return QString::fromLatin1(info(command).rawValue); }

std::optional<AppCommand> fromRawValue(const QString& raw)
{
    // Whole strings are compared, so "pin" finds pinFromFile and not pinFromClipboard. Empty or
    // unknown text matches no row.
    for (const CommandInfo& entry : table)
        if (raw == QLatin1String(entry.rawValue))
            return entry.command;
    return std::nullopt;
}

// UTF-8 because a title may hold characters outside Latin-1, such as the ellipsis in "Settings…".
QString englishTitle(AppCommand command) { return QString::fromUtf8(info(command).title); }

QString symbol(AppCommand command) { return QString::fromLatin1(info(command).symbol); }

QString menuTitle(AppCommand command)
{
    const CommandInfo& entry = info(command);
    // L receives the English wording itself: "Capture Text (OCR)" for captureText, the plain title
    // where menuText is null.
    return L(QString::fromUtf8(entry.menuText ? entry.menuText : entry.title));
}

QString localizedTitle(AppCommand command) { return L(englishTitle(command)); }

} // namespace pelmot::AppCommands
