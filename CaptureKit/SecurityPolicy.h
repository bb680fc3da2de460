#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The rules asked before anything from outside is trusted: network addresses, links from the
// cloud service, callback queries, commands from other applications, files named by them, and the
// proof-key pair of the browser sign-in. Every doubtful input gets the refusing answer.
namespace pelmot::SecurityPolicy {

enum class URLCommandDecision { run, confirm, ignore };

// "localhost", "127.0.0.1", "::1" and "[::1]".
const QSet<QString>& loopbackHosts();
// Commands that capture without the user choosing anything, so they are confirmed first.
const QSet<QString>& nonInteractiveURLCommands();
// Commands that act on a file named in the URL.
const QSet<QString>& fileURLCommands();

bool isLoopback(const std::optional<QString>& host);

// HTTPS to any host, or plain HTTP to this machine only.
bool isSecureTransport(const QUrl& url);

// Secure transport to exactly one of the allowed hosts (no subdomains); absent and empty
// entries allow nothing.
bool isAllowedLink(const QUrl& url, const QList<std::optional<QString>>& allowedHosts);
// The same with the hosts of base addresses; a base that is no URL with a host allows nothing.
bool isAllowedLinkForBases(const QUrl& url, const QList<std::optional<QString>>& allowedBases);

using QueryItems = QList<QPair<QString, QString>>;
// Name to value, the first occurrence of a name winning; no list gives an empty map.
QHash<QString, QString> queryDictionary(const std::optional<QueryItems>& items);

// Run, confirm or ignore a command another application sent. `knownCommands` is the caller's
// vocabulary; `isMediaFile` is asked at most once, and only for a file command with a file.
URLCommandDecision urlCommandDecision(const QString& command, const std::optional<QString>& filePath,
                                      const QSet<QString>& knownCommands,
                                      const std::function<bool(const QString&)>& isMediaFile);
URLCommandDecision urlCommandDecision(const QString& command, const std::optional<QString>& filePath,
                                      const QSet<QString>& knownCommands);

// An existing regular image or movie file, judged by the extension of the name and of the link
// target. A path holding a control character is refused.
bool isMediaFile(const QString& path);
// Whether a path from outside holds a control character (U+0000–U+001F, U+007F–U+009F). The system
// reads a path only up to a NUL, so one with a NUL names another file than its extension says,
// and the others only disguise a path shown to the user.
bool holdsControlCharacters(QStringView path);
// Whether the registered type of the path's extension is an image or a movie type.
bool hasMediaExtension(const QString& path);

// 32 bytes from the system's secure random source, base64url: 43 characters.
QString makeCodeVerifier();
// The S256 challenge: base64url of the SHA-256 of the verifier.
QString codeChallenge(const QString& verifier);
// Base64 with "-" and "_" and without padding.
QString base64URL(const QByteArray& bytes);

} // namespace pelmot::SecurityPolicy
