#pragma once

#include <QString>


namespace pelmot {

// The failure of a cloud operation, with the text the user reads. A text that came from the
// server is kept exactly as sent: it is to be shown as plain text, never as markup.
struct CloudError {
    enum class Kind { message, notSignedIn, unauthorized, twoFactorRequired };

    Kind kind = Kind::message;
    // The payload of `message`; empty for the other kinds.
    QString text;

    static CloudError message(QString text) { return {Kind::message, std::move(text)}; }
    static CloudError notSignedIn() { return {Kind::notSignedIn, {}}; }
    static CloudError unauthorized() { return {Kind::unauthorized, {}}; }
    static CloudError twoFactorRequired() { return {Kind::twoFactorRequired, {}}; }

    QString errorDescription() const;

    bool operator==(const CloudError&) const = default;
};

} // namespace pelmot
