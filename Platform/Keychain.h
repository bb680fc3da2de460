#pragma once

#include <QString>

#include <expected>
#include <memory>
#include <optional>

namespace pelmot::platform {

// Why a secret could not be kept, for the user.
struct KeychainError {
    QString message;
};

// The user's secret store, holding one password per account of one service. Secrets never go
// to a file of ours: where the desktop has no secret store, nothing is stored and saving says so.
class Keychain {
public:
    virtual ~Keychain() = default;

    // The cloud tokens' store: the desktop's Secret Service under `cloudService()` when a session
    // bus exists, otherwise a store that keeps nothing.
    static Keychain& system();
    // A store for `service` on the session bus (tests use their own service name).
    static std::unique_ptr<Keychain> secretService(const QString& service);
    // The store of a desktop without a secret store.
    static std::unique_ptr<Keychain> unavailable();

    // "ua.pelmot.cloud", or "ua.pelmot.cloud.dev" for a run from a build tree, so that the two
    // never see each other's items.
    static const QString& cloudService();

    // The account's secret; nothing when there is none, the store cannot be reached or the secret
    // is not UTF-8 text.
    virtual std::optional<QString> read(const QString& account) = 0;
    // Replaces the account's item by one holding `secret`.
    virtual std::expected<void, KeychainError> save(const QString& secret, const QString& account) = 0;
    // Removes the account's item; a missing item is not an error.
    virtual void remove(const QString& account) = 0;
};

} // namespace pelmot::platform
