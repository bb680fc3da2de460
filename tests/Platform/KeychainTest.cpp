// ctest-labels: keyring
#include "Platform/Keychain.h"

#include <QUuid>

// GLib names a struct member `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <gtest/gtest.h>

using namespace pelmot::platform;

namespace {

// A service of its own per test, so tests running side by side in one keyring never meet.
QString freshService() { return QStringLiteral("ua.pelmot.test.") + QUuid::createUuid().toString(QUuid::Id128); }

// Lets the tests count and plant items through libsecret directly, without going through Keychain.
// Its name and attributes have to match those of the items Keychain saves, as a search under
// another schema would find none of them.
const SecretSchema* schema()
{
    // Static, because callers get a pointer that has to outlive this call.
    static const SecretSchema tokenSchema = {
        "ua.pelmot.Token",
        SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &tokenSchema;
}

// How many items the keyring holds for the account, whatever they contain.
int itemCount(const QString& service, const QString& account)
{
    GError* error = nullptr;
    // SECRET_SEARCH_ALL is needed to see duplicates; without it the search stops at one match. The
    // attribute pairs end with a nullptr, and the temporary UTF-8 arrays live until this
    // synchronous call has returned.
    GList* items = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, &error, "service",
                                               service.toUtf8().constData(), "account",
                                               account.toUtf8().constData(), nullptr);
    if (error)
        g_error_free(error);
    // A failed search returns a null list, whose length is 0.
    const int count = int(g_list_length(items));
    // The caller owns both the list and a reference to each item in it.
    g_list_free_full(items, g_object_unref);
    return count;
}

} // namespace

TEST(KeychainTest, SavesReadsAndRemovesPerAccount)
{
    const QString service = freshService();
    auto keychain = Keychain::secretService(service);
    const QString server = QStringLiteral("https://cloud.example");

    EXPECT_FALSE(keychain->read(server)) << "never saved";
    ASSERT_TRUE(keychain->save(QStringLiteral("first"), server)) << "is a Secret Service running?";
    // The same account again, with a character outside ASCII, so the text has to survive the way
    // to the keyring and back.
    ASSERT_TRUE(keychain->save(QStringLiteral("second ✓"), server));
    EXPECT_EQ(keychain->read(server), QStringLiteral("second ✓"));
    EXPECT_EQ(itemCount(service, server), 1) << "a second save replaces the item";

    // Accounts are compared as plain strings; URLs that lead to the same server are not brought to
    // one form.
    EXPECT_FALSE(keychain->read(server + QLatin1Char('/'))) << "a trailing \"/\" is another account";
    ASSERT_TRUE(keychain->save(QStringLiteral("other"), QStringLiteral("http://localhost:8787")));
    keychain->remove(server);
    EXPECT_FALSE(keychain->read(server));
    EXPECT_EQ(itemCount(service, server), 0);
    EXPECT_EQ(keychain->read(QStringLiteral("http://localhost:8787")), QStringLiteral("other"))
        << "other accounts stay";
    // The account is already empty here, so this removal finds nothing to remove.
    keychain->remove(server);
}

TEST(KeychainTest, ServicesDoNotSeeEachOther)
{
    // Both services use the same account string below, so only the service name can keep the two
    // tokens apart.
    auto installed = Keychain::secretService(freshService());
    auto development = Keychain::secretService(freshService());
    const QString server = QStringLiteral("https://cloud.example");
    ASSERT_TRUE(installed->save(QStringLiteral("token"), server));
    EXPECT_FALSE(development->read(server));
    EXPECT_TRUE(Keychain::cloudService().endsWith(QLatin1String(".dev"))) << "tests run from the build tree";
}

TEST(KeychainTest, SecretThatIsNoTextReadsAsNothing)
{
    const QString service = freshService();
    const QString server = QStringLiteral("https://cloud.example");
    // The byte 0xff occurs nowhere in valid UTF-8, so these bytes cannot be decoded as text.
    const char bytes[] = {'\xff', '\xfe', 'a'};
    SecretValue* value = secret_value_new(bytes, sizeof bytes, "application/octet-stream");
    GError* error = nullptr;
    // Stored through libsecret because Keychain::save() takes a string and could not write such
    // bytes.
    const gboolean stored =
        secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, "test", value, nullptr, &error,
                                          "service", service.toUtf8().constData(), "account",
                                          server.toUtf8().constData(), nullptr);
    // The store call does not take over the reference. It is released before the assertion, which
    // leaves the test early on failure.
    secret_value_unref(value);
    if (error)
        g_error_free(error);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(Keychain::secretService(service)->read(server));
}
