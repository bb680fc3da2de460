/*
 * Turns command URLs from other programs into calls on the targets. A request is queued as raw
 * text and parsed when its turn comes; a sign-in callback goes straight to its target, while the
 * others must pass the user's switch and then the security policy, which ignores, runs or confirms
 * them. A confirmation halts the queue, and its answer starts it again. Queue, targets and the
 * waiting flag live in one shared state that the answer refers to weakly.
 */
#include "Quillmark/Shell/UrlCommandHandler.h"

#include "CaptureKit/SecurityPolicy.h"
#include "Localization/L10n.h"
#include "Platform/Logging.h"

#include <QFileInfo>
#include <QSet>
#include <QUrlQuery>

namespace pelmot {

namespace {
const QString hideDesktopIcons = QStringLiteral("hide-desktop-icons");
const QString showDesktopIcons = QStringLiteral("show-desktop-icons");
const QString addQuickAccessOverlay = QStringLiteral("add-quick-access-overlay");

// The policy is given this set as the known commands, so a command handled by name below has to be
// listed here as well.
QSet<QString> knownIdentifiers()
{
    QSet<QString> known{hideDesktopIcons, showDesktopIcons, addQuickAccessOverlay};
    for (AppCommand command : AppCommands::allCases())
        known.insert(AppCommands::rawValue(command));
    return known;
}

// What a confirmation calls the command, in the interface language.
QString displayName(const QString& identifier)
{
    if (identifier == addQuickAccessOverlay)
        return L("Add to Quick Access Overlay");
    const auto command = AppCommands::fromRawValue(identifier);
    // A command with neither a special title nor an AppCommand is shown by its identifier.
    return command ? AppCommands::localizedTitle(*command) : identifier;
}
} // namespace

std::optional<UrlCommandHandler::ParsedURL> UrlCommandHandler::parse(const QString& text)
{
    if (!QUrl(text, QUrl::StrictMode).isValid())
        return std::nullopt;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // The scheme may come in any case, unlike the host. A missing colon and an empty scheme both
    // fail here.
    if (colon <= 0 || text.left(colon).toLower() != QLatin1String("pelmot"))
        return std::nullopt;
    const QStringView rest = QStringView(text).mid(colon + 1);
    if (!rest.startsWith(QLatin1String("//")))
        return std::nullopt;
    const QStringView afterSlashes = rest.mid(2);
    qsizetype hostEnd = afterSlashes.size();
    for (QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = afterSlashes.indexOf(stop);
        if (at >= 0)
            hostEnd = std::min(hostEnd, at);
    }
    ParsedURL parsed;
    parsed.host = afterSlashes.left(hostEnd).toString();
    if (parsed.host.isEmpty())
        return std::nullopt;

    const QUrl url(text);
    // Kept encoded so that decoding happens exactly once, below: "%2520" becomes "%20" and not a
    // space.
    const QUrlQuery query(url.query(QUrl::FullyEncoded));
    for (const auto& [name, value] : query.queryItems(QUrl::FullyEncoded)) {
        if (QUrl::fromPercentEncoding(name.toUtf8()) != QLatin1String("filepath"))
            continue;
        // Only the first "filepath" counts, and one without a value means no path. A path with a
        // control character refuses the whole request: dropping only the path would turn it into
        // the command that asks for a file.
        const QString decoded = QUrl::fromPercentEncoding(value.toUtf8());
        if (SecurityPolicy::holdsControlCharacters(decoded))
            return std::nullopt;
        if (!decoded.isEmpty())
            parsed.filePath = decoded;
        break;
    }
    return parsed;
}

QString UrlCommandHandler::loggable(const QString& text)
{
    constexpr qsizetype shown = 40;
    // Parsing a bounded prefix keeps the cost small for a huge URL; the count logged on failure is
    // still that of the whole text.
    const auto parsed = parse(text.left(4096));
    if (!parsed)
        return QStringLiteral("(not a command URL, %1 characters)").arg(text.size());
    const QString host = parsed->host.size() > shown ? parsed->host.left(shown) + QChar(0x2026) : parsed->host;
    return QStringLiteral("pelmot://") + host;
}

UrlCommandHandler::UrlCommandHandler(Targets targets)
    : m_state(std::make_shared<State>(State{std::move(targets), {}, false}))
{
}

void UrlCommandHandler::handle(const QString& text)
{
    qCInfo(lcShell) << "URL request received:" << loggable(text);
    // A request being confirmed has already left the queue, so the limit counts just those behind
    // it.
    if (m_state->pending.size() >= pendingLimit) {
        qCWarning(lcShell) << "too many URL requests are waiting; this one is dropped";
        return;
    }
    m_state->pending.push_back(text);
    handlePending(m_state);
}

namespace {

void runWithPath(const UrlCommandHandler::Targets& targets, const QString& identifier, const QString& path)
{
    // Resolve the path once and use only the result, so the file that was checked is the file
    // that opens even if a link is swapped afterwards.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // The canonical path is empty when the file does not exist. The type is checked on the
    // resolved path, so a link is judged by what it points to.
    if (canonical.isEmpty() || !SecurityPolicy::isMediaFile(canonical))
        return;
    if (identifier == QLatin1String("open-annotate"))
        targets.openAnnotate(canonical);
    else if (identifier == AppCommands::rawValue(AppCommand::pinFromFile))
        targets.pin(canonical);
    else if (identifier == addQuickAccessOverlay)
        targets.addQuickAccessOverlay(canonical);
}

// The desktop commands are matched by name before the AppCommand lookup; an identifier that fits
// neither does nothing.
void runWithoutPath(const UrlCommandHandler::Targets& targets, const QString& identifier)
{
    if (identifier == hideDesktopIcons) {
        targets.hideDesktopIcons();
    } else if (identifier == showDesktopIcons) {
        targets.showDesktopIcons();
    } else if (const auto command = AppCommands::fromRawValue(identifier)) {
        targets.run(*command);
    }
}

void run(const UrlCommandHandler::Targets& targets, const UrlCommandHandler::ParsedURL& parsed)
{
    if (parsed.filePath)
        runWithPath(targets, parsed.host, *parsed.filePath);
    else
        runWithoutPath(targets, parsed.host);
}

} // namespace

// Static and given the state, so that an answer can resume the queue without the handler object.
void UrlCommandHandler::handlePending(const std::shared_ptr<State>& state)
{
    // An open confirmation ends the loop through this condition, leaving later requests in place.
    while (!state->waitingForAnswer && !state->pending.empty()) {
        const QString text = std::move(state->pending.front());
        state->pending.pop_front();
        const auto parsed = parse(text);
        if (!parsed)
            continue;
        const Targets& targets = state->targets;
        // Gets the original text, because the parsed form drops every query item but the path.
        if (parsed->host == QLatin1String("auth")) {
            // The sign-in callback is the cloud client's business, whatever the URL-command switch says.
            targets.finishCloudSignIn(QUrl(text));
            continue;
        }
        // Asked when the request's turn comes, so a switch turned off during a confirmation also
        // stops those that waited.
        if (!targets.allowURLCommands())
            continue;
        switch (SecurityPolicy::urlCommandDecision(parsed->host, parsed->filePath, knownIdentifiers())) {
        case SecurityPolicy::URLCommandDecision::ignore:
            break;
        case SecurityPolicy::URLCommandDecision::run:
            run(targets, *parsed);
            break;
        case SecurityPolicy::URLCommandDecision::confirm: {
            // With nobody to ask, the request is dropped and not run.
            if (!targets.confirm)
                break;
            // Set before asking, since the answer may come within the call. Set afterwards, it
            // would make such an answer count for nothing and leave the queue stuck.
            state->waitingForAnswer = true;
            // The pending answer does not keep the state alive: once the handler is gone, it finds
            // nothing and runs nothing.
            const std::weak_ptr<State> weak = state;
            targets.confirm(displayName(parsed->host), parsed->filePath, [weak, request = *parsed](bool allowed) {
                const auto answered = weak.lock();
                if (!answered || !answered->waitingForAnswer)
                    return;
                // Cleared first, or the call below would return without touching the queue.
                answered->waitingForAnswer = false;
                if (allowed)
                    run(answered->targets, request);
                // Either answer lets the next request proceed.
                handlePending(answered);
            });
            break;
        }
        }
    }
}

} // namespace pelmot
