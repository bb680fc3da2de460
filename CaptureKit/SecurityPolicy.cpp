/*
 * Judges input from outside through small functions that keep no state between calls beyond
 * constant tables and a MIME database built on first use. The link checks build on each other:
 * base addresses are reduced to hosts, hosts are compared once the transport check has passed, and
 * that check consults the loopback table. Command decisions combine the command tables with a file
 * check that looks at the path's text before the disk. The two sign-in functions share one
 * base64url step.
 */
#include "CaptureKit/SecurityPolicy.h"

#include "Platform/RegularFile.h"
#include "Platform/Sha256.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>

#include <openssl/rand.h>

namespace pelmot::SecurityPolicy {

namespace {
// The type's own name is tried first, then its ancestors, so a type registered under another
// prefix still counts when it inherits from an image or video type.
bool isMediaType(const QMimeType& type)
{
    // An extension the database does not know yields the default type, application/octet-stream.
    if (!type.isValid() || type.isDefault())
        return false;
    const auto isMedia = [](const QString& name) {
        return name.startsWith(QLatin1String("image/")) || name.startsWith(QLatin1String("video/"));
    };
    if (isMedia(type.name()))
        return true;
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(), isMedia);
}
} // namespace

const QSet<QString>& loopbackHosts()
{
    static const QSet<QString> hosts{QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QStringLiteral("::1"),
                                     QStringLiteral("[::1]")};
    return hosts;
}

const QSet<QString>& nonInteractiveURLCommands()
{
    static const QSet<QString> commands{QStringLiteral("capture-fullscreen"), QStringLiteral("capture-previous-area"),
                                        QStringLiteral("self-timer")};
    return commands;
}

const QSet<QString>& fileURLCommands()
{
    static const QSet<QString> commands{QStringLiteral("open-annotate"), QStringLiteral("pin"),
                                        QStringLiteral("add-quick-access-overlay")};
    return commands;
}

// The table is in lower case, so the host is lowered first: "LOCALHOST" matches, and an absent
// host is refused.
bool isLoopback(const std::optional<QString>& host) { return host && loopbackHosts().contains(host->toLower()); }

bool isSecureTransport(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty())
        return false;
    const QString host = url.host();
    if (host.isEmpty())
        return false;
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme == QLatin1String("http"))
        return isLoopback(host);
    return false;
}

bool isAllowedLink(const QUrl& url, const QList<std::optional<QString>>& allowedHosts)
{
    if (!isSecureTransport(url))
        return false;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return false;
    for (const auto& allowed : allowedHosts)
        if (allowed && !allowed->isEmpty() && allowed->toLower() == host)
            return true;
    return false;
}

bool isAllowedLinkForBases(const QUrl& url, const QList<std::optional<QString>>& allowedBases)
{
    QList<std::optional<QString>> hosts;
    for (const auto& base : allowedBases) {
        std::optional<QString> host;
        if (base) {
            // Strict parsing makes a malformed base invalid; the default tolerant mode would try
            // to repair it and might produce a host.
            const QUrl parsed(*base, QUrl::StrictMode);
            if (parsed.isValid() && !parsed.host().isEmpty())
                host = parsed.host();
        }
        hosts.append(host);
    }
    return isAllowedLink(url, hosts);
}

QHash<QString, QString> queryDictionary(const std::optional<QueryItems>& items)
{
    QHash<QString, QString> map;
    if (!items)
        return map;
    // QHash::insert replaces an existing value, hence the test before it: a=1 followed by a=2
    // leaves a as 1.
    for (const auto& [name, value] : *items)
        if (!map.contains(name))
            map.insert(name, value);
    return map;
}

URLCommandDecision urlCommandDecision(const QString& command, const std::optional<QString>& filePath,
                                      const QSet<QString>& knownCommands,
                                      const std::function<bool(const QString&)>& isMediaFile)
{
    // Presence alone selects this branch, so a present but empty path counts as a file too. The
    // caller's vocabulary is not consulted here.
    if (filePath) {
        // A file never lets a command run straight away: at best the user is asked.
        if (!fileURLCommands().contains(command))
            return URLCommandDecision::ignore;
        return isMediaFile(*filePath) ? URLCommandDecision::confirm : URLCommandDecision::ignore;
    }
    // Without a file, this command is ignored even when the caller knows it, whereas a known "pin"
    // or "open-annotate" goes on and is run.
    if (command == QLatin1String("add-quick-access-overlay") || !knownCommands.contains(command))
        return URLCommandDecision::ignore;
    return nonInteractiveURLCommands().contains(command) ? URLCommandDecision::confirm : URLCommandDecision::run;
}

URLCommandDecision urlCommandDecision(const QString& command, const std::optional<QString>& filePath,
                                      const QSet<QString>& knownCommands)
{
    return urlCommandDecision(command, filePath, knownCommands, [](const QString& path) { return isMediaFile(path); });
}

// The extension is tested twice, on the given name and on the resolved one. A link "shot.png"
// pointing to "notes.txt" passes the first test and fails the second.
bool isMediaFile(const QString& path)
{
    if (holdsControlCharacters(path) || !hasMediaExtension(path))
        return false;
    // Symbolic links are resolved so that the target, not the link's name, decides.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath() returns an empty string for a missing file or a dangling link.
    if (resolved.isEmpty())
        return false;
    // A FIFO or a device named like a picture would block whoever opens it.
    return platform::isRegularFile(resolved) && hasMediaExtension(resolved);
}

bool holdsControlCharacters(QStringView path)
{
    // Testing single UTF-16 units is enough, because no control character lies outside the basic
    // plane.
    return std::any_of(path.begin(), path.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

bool hasMediaExtension(const QString& path)
{
    // Only the part after the last dot counts, so "a.png.txt" is judged as "txt". The lookup below
    // puts it behind a fixed stem, which keeps the rest of the name out of the decision, and
    // matches by name without opening a file.
    const QString extension = QFileInfo(path).suffix();
    if (extension.isEmpty())
        return false;
    static const QMimeDatabase database;
    return isMediaType(database.mimeTypeForFile(QStringLiteral("name.") + extension, QMimeDatabase::MatchExtension));
}

QString makeCodeVerifier()
{
    // May start uninitialised because either source below overwrites the whole buffer. The length
    // must stay a multiple of four, since the second source fills it as 32-bit words, eight of
    // them here.
    QByteArray bytes(32, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(bytes.size())) != 1) {
        // Still the kernel's secure source, reached another way.
        QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(bytes.data()),
                                             reinterpret_cast<quint32*>(bytes.data() + bytes.size()));
    }
    // Ten groups of three bytes give 40 characters and the last two bytes give 3, which makes 43.
    return base64URL(bytes);
}

QString codeChallenge(const QString& verifier)
{
    // The hash covers the verifier's text, not the random bytes it was encoded from.
    return base64URL(platform::sha256(verifier.toUtf8()));
}

QString base64URL(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace pelmot::SecurityPolicy
