#pragma once

#include "Quillmark/Shell/AppCommand.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace pelmot {

// Runs the commands other programs send as "pelmot://<command>?filepath=<path>" URLs. The security
// policy decides whether a command runs, needs the user's confirmation or is dropped; every
// rejection is silent.
class UrlCommandHandler {
public:
    // What an accepted URL can lead to; the delegate connects these to the coordinator.
    struct Targets {
        std::function<bool()> allowURLCommands = [] { return false; };
        std::function<void(const QUrl& callback)> finishCloudSignIn = [](const QUrl&) {};
        std::function<bool(const QString& displayName, const std::optional<QString>& filePath)> confirm;
        std::function<void(AppCommand)> run = [](AppCommand) {};
        std::function<void()> hideDesktopIcons = [] {};
        std::function<void()> showDesktopIcons = [] {};
        // Each receives the canonical path of an existing image or movie file.
        std::function<void(const QString&)> openAnnotate = [](const QString&) {};
        std::function<void(const QString&)> pin = [](const QString&) {};
        std::function<void(const QString&)> addQuickAccessOverlay = [](const QString&) {};
    };

    // The parts of a URL the handler reads, taken from the raw text so that the host is compared
    // exactly as sent (URL parsing would lower-case it).
    struct ParsedURL {
        QString host;
        std::optional<QString> filePath;
    };
    static std::optional<ParsedURL> parse(const QString& text);

    explicit UrlCommandHandler(Targets targets);

    void handle(const QString& text) const;

private:
    void runWithPath(const QString& identifier, const QString& path) const;
    void runWithoutPath(const QString& identifier) const;

    Targets m_targets;
};

} // namespace pelmot
