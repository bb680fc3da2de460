#include "Quillmark/Shell/UrlCommandHandler.h"

#include "CaptureKit/SecurityPolicy.h"

#include <QFileInfo>
#include <QSet>
#include <QUrlQuery>

namespace pelmot {

namespace {
const QString hideDesktopIcons = QStringLiteral("hide-desktop-icons");
const QString showDesktopIcons = QStringLiteral("show-desktop-icons");
const QString addQuickAccessOverlay = QStringLiteral("add-quick-access-overlay");

QSet<QString> knownIdentifiers()
{
    QSet<QString> known{hideDesktopIcons, showDesktopIcons, addQuickAccessOverlay};
    for (AppCommand command : AppCommands::allCases())
        known.insert(AppCommands::rawValue(command));
    return known;
}

QString displayName(const QString& identifier)
{
    const auto command = AppCommands::fromRawValue(identifier);
    return command ? AppCommands::localizedTitle(*command) : identifier;
}
} // namespace

std::optional<UrlCommandHandler::ParsedURL> UrlCommandHandler::parse(const QString& text)
{
    if (!QUrl(text, QUrl::StrictMode).isValid())
        return std::nullopt;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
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
    const QUrlQuery query(url.query(QUrl::FullyEncoded));
    for (const auto& [name, value] : query.queryItems(QUrl::FullyEncoded)) {
        if (QUrl::fromPercentEncoding(name.toUtf8()) != QLatin1String("filepath"))
            continue;
        // Only the first "filepath" counts, and one without a value means no path.
        const QString decoded = QUrl::fromPercentEncoding(value.toUtf8());
        if (!decoded.isEmpty())
            parsed.filePath = decoded;
        break;
    }
    return parsed;
}

UrlCommandHandler::UrlCommandHandler(Targets targets)
    : m_targets(std::move(targets))
{
}

void UrlCommandHandler::handle(const QString& text) const
{
    const auto parsed = parse(text);
    if (!parsed)
        return;
    if (parsed->host == QLatin1String("auth")) {
        // The sign-in callback is the cloud client's business, whatever the URL-command switch says.
        m_targets.finishCloudSignIn(QUrl(text));
        return;
    }
    if (!m_targets.allowURLCommands())
        return;

    const auto decision = SecurityPolicy::urlCommandDecision(parsed->host, parsed->filePath, knownIdentifiers());
    switch (decision) {
    case SecurityPolicy::URLCommandDecision::ignore:
        return;
    case SecurityPolicy::URLCommandDecision::confirm:
        if (!m_targets.confirm || !m_targets.confirm(displayName(parsed->host), parsed->filePath))
            return;
        break;
    case SecurityPolicy::URLCommandDecision::run:
        break;
    }
    if (parsed->filePath)
        runWithPath(parsed->host, *parsed->filePath);
    else
        runWithoutPath(parsed->host);
}

void UrlCommandHandler::runWithPath(const QString& identifier, const QString& path) const
{
    // Resolve the path once and use only the result, so the file that was checked is the file
    // that opens even if a link is swapped afterwards.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || !SecurityPolicy::isMediaFile(canonical))
        return;
    if (identifier == QLatin1String("open-annotate"))
        m_targets.openAnnotate(canonical);
    else if (identifier == AppCommands::rawValue(AppCommand::pinFromFile))
        m_targets.pin(canonical);
    else if (identifier == addQuickAccessOverlay)
        m_targets.addQuickAccessOverlay(canonical);
}

void UrlCommandHandler::runWithoutPath(const QString& identifier) const
{
    if (identifier == hideDesktopIcons) {
        m_targets.hideDesktopIcons();
    } else if (identifier == showDesktopIcons) {
        m_targets.showDesktopIcons();
    } else if (const auto command = AppCommands::fromRawValue(identifier)) {
        m_targets.run(*command);
    }
}

} // namespace pelmot
