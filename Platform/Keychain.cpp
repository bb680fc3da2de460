/*
 * Keeps secrets in the desktop's Secret Service through libsecret, each found by its service and
 * account attributes. `system` picks that store or one that refuses to save, depending on the
 * session bus, and keeps the choice for the life of the process. The calls are synchronous and
 * block their thread until the service answers. Lookup and removal failures are logged, while a
 * failed save is returned to the caller.
 */
#include "Platform/Keychain.h"

#include "Platform/Logging.h"
#include "Platform/RunLocation.h"

#include <QDBusConnection>
#include <QStringDecoder>

// GLib names a struct member `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace pelmot::platform {

namespace {

const SecretSchema* tokenSchema()
{
    // The attribute names and types here must agree with the name and value pairs passed to the
    // calls below. The entry with a null name ends the list. Without SECRET_SCHEMA_DONT_MATCH_NAME
    // the schema's name takes part in matching too, so changing it would hide items already
    // stored.
    static const SecretSchema schema = {
        "ua.pelmot.Token",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorHolder = std::unique_ptr<GError, ErrorFree>;

QString describe(const GError* error)
{
    return error ? QString::fromUtf8(error->message) : QStringLiteral("unknown failure");
}

class SecretServiceKeychain final : public Keychain {
public:
    explicit SecretServiceKeychain(QString service)
        : m_service(std::move(service).toUtf8())
    {
    }

    std::optional<QString> read(const QString& account) override
    {
        const QByteArray accountText = account.toUtf8();
        GError* rawError = nullptr;
        // The attribute pairs are variadic and must end with a null pointer. The binary form
        // returns the bytes with their length, which lets the UTF-8 check below see them as
        // stored.
        SecretValue* value = secret_password_lookup_binary_sync(tokenSchema(), nullptr, &rawError, "service",
                                                                m_service.constData(), "account",
                                                                accountText.constData(), nullptr);
        ErrorHolder error(rawError);
        if (error)
            qCWarning(lcPlatform) << "Secret Service lookup failed:" << describe(error.get());
        // Null both for a missing item and for a failed lookup; only the failure has set an error
        // and been logged.
        if (!value)
            return std::nullopt;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        QStringDecoder decoder(QStringDecoder::Utf8);
        // Decoding makes a copy of the text, so the value that owns `bytes` can be released right
        // after. The decoder remembers invalid input, which is why `hasError` is asked only
        // afterwards.
        QString text = decoder.decode(QByteArrayView(bytes, qsizetype(length)));
        secret_value_unref(value);
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }

    std::expected<void, KeychainError> save(const QString& secret, const QString& account) override
    {
        // Delete, then add: the item never keeps attributes of an earlier save.
        remove(account);
        const QByteArray accountText = account.toUtf8();
        const QByteArray secretText = secret.toUtf8();
        // The label is what keyring managers show for the item; lookups go by the attributes.
        const QByteArray label = "Pelmot Cloud (" + accountText + ")";
        GError* rawError = nullptr;
        const gboolean stored = secret_password_store_sync(
            tokenSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), secretText.constData(), nullptr, &rawError,
            "service", m_service.constData(), "account", accountText.constData(), nullptr);
        ErrorHolder error(rawError);
        if (stored)
            return {};
        return std::unexpected(KeychainError{describe(error.get())});
    }

    void remove(const QString& account) override
    {
        const QByteArray accountText = account.toUtf8();
        GError* rawError = nullptr;
        // The return value is also false when nothing matched, so only a set error counts as a
        // failure.
        secret_password_clear_sync(tokenSchema(), nullptr, &rawError, "service", m_service.constData(), "account",
                                   accountText.constData(), nullptr);
        ErrorHolder error(rawError);
        if (error)
            qCWarning(lcPlatform) << "Secret Service removal failed:" << describe(error.get());
    }

private:
    QByteArray m_service;
};

// Reads find nothing and saves return an error, so a caller learns that the secret was not kept.
class UnavailableKeychain final : public Keychain {
public:
    std::optional<QString> read(const QString&) override { return std::nullopt; }
    std::expected<void, KeychainError> save(const QString&, const QString&) override
    {
        return std::unexpected(KeychainError{QStringLiteral("no session bus, so no Secret Service")});
    }
    void remove(const QString&) override {}
};

} // namespace

std::unique_ptr<Keychain> Keychain::secretService(const QString& service)
{
    return std::make_unique<SecretServiceKeychain>(service);
}

std::unique_ptr<Keychain> Keychain::unavailable()
{
    return std::make_unique<UnavailableKeychain>();
}

const QString& Keychain::cloudService()
{
    // Worked out on the first call and fixed afterwards, so the returned reference stays valid.
    static const QString service =
        runsFromBuildTree() ? QStringLiteral("ua.pelmot.cloud.dev") : QStringLiteral("ua.pelmot.cloud");
    return service;
}

Keychain& Keychain::system()
{
    // The bus is looked at once, on first use; a session bus that appears later does not change
    // the store.
    static const std::unique_ptr<Keychain> keychain =
        QDBusConnection::sessionBus().isConnected() ? secretService(cloudService()) : unavailable();
    return *keychain;
}

} // namespace pelmot::platform
