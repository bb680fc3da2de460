#pragma once

#include "Quillmark/Shared/AppCommand.h"

#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace pelmot {

// Runs the commands other programs send as "pelmot://<command>?filepath=<path>" URLs. The security
// policy decides whether a command runs, needs the user's confirmation or is dropped; every
// rejection is silent. Requests are handled one at a time in the order they came: while the user
// has not answered a confirmation, later requests wait, and `handle` itself never waits, so the
// program that sent a request is answered at once.
class UrlCommandHandler {
public:
    // Requests beyond this many waiting are dropped: another program cannot pile up confirmations
    // faster than anyone can answer them.
    static constexpr std::size_t pendingLimit = 32;

    // What an accepted URL can lead to; the delegate connects these to the coordinator.
    struct Targets {
        std::function<bool()> allowURLCommands = [] { return false; };
        std::function<void(const QUrl& callback)> finishCloudSignIn = [](const QUrl&) {};
        // Asks the user and calls `answer` once with true for "Allow", now or later.
        std::function<void(const QString& displayName, const std::optional<QString>& filePath,
                            std::function<void(bool allowed)> answer)>
            confirm;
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
    // Nothing for a URL that is no command of ours, or whose path holds a control character.
    static std::optional<ParsedURL> parse(const QString& text);

    // The part of a URL fit for the log: scheme and host, cut short. A query may hold a sign-in
    // code or a path, and a URL may be megabytes long.
    static QString loggable(const QString& text);

    explicit UrlCommandHandler(Targets targets);

    void handle(const QString& text);

private:
    struct State {
        Targets targets;
        std::deque<QString> pending;
        bool waitingForAnswer = false;
    };
    static void handlePending(const std::shared_ptr<State>& state);

    // Shared with the answer of an open confirmation, which may come after the handler is gone.
    std::shared_ptr<State> m_state;
};

} // namespace pelmot
