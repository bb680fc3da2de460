// ctest-labels: keyring net
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Platform/Keychain.h"
#include "Quillmark/Cloud/CloudServer.h"
#include "Quillmark/Cloud/CloudStore.h"
#include "Quillmark/Settings/CloudPane.h"
#include "Quillmark/Settings/CloudSignIn.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "support/CloudTestServer.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace pelmot;
using pelmot::test::CloudTestServer;
using pelmot::test::waitUntil;

namespace {

TEST(CloudSignInTest, ServerFieldMeansTheDefaultWhenEmptyAndNeedsSecureTransport)
{
    struct Case {
        QString typed;
        std::optional<QString> usable;
    };
    const Case cases[] = {
        {"", CloudStore::defaultServer()},
        {"  \n", CloudStore::defaultServer()},
        {"  https://cloud.example.org \n", "https://cloud.example.org"},
        {"http://127.0.0.1:8787", "http://127.0.0.1:8787"},
        {"http://localhost:8787", "http://localhost:8787"},
        {"http://cloud.example.org", std::nullopt},
        {"ftp://cloud.example.org", std::nullopt},
        {"cloud.example.org", std::nullopt},
        {"https://", std::nullopt},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(CloudSignIn::usableServer(entry.typed), entry.usable) << entry.typed.toStdString();
}

class CloudPaneTest : public ::testing::Test {
protected:
    CloudPaneTest()
    {
        L10n::setLanguage(AppLanguage::en);
        olena = server.addAccount(QStringLiteral("Olena Koval"), QStringLiteral("olena@example.com"));
        defaults.set(QString::fromLatin1(CloudServer::serverKey), server.address());
    }

    std::unique_ptr<CloudStore> makeCloud(platform::Keychain& keys)
    {
        return std::make_unique<CloudStore>(CloudStore::Services{
            .keychain = &keys,
            .defaults = &defaults,
            .openBrowser = [this](const QUrl& page) { opened << page; },
            .installedRun = false,
        });
    }

    template <typename T>
    T* find(QWidget& pane, const char* name)
    {
        return pane.findChild<T*>(QString::fromLatin1(name));
    }

    CloudTestServer server;
    qint64 olena = 0;
    QList<QUrl> opened;
    QTemporaryDir folder;
    platform::Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    SettingsStore settings{defaults};
};

TEST_F(CloudPaneTest, WithoutAKeyringTheAccountShowsThatItsSignInWontBeRemembered)
{
    auto nowhere = platform::Keychain::unavailable();
    auto cloud = makeCloud(*nowhere);
    CloudPane pane(settings, *cloud);
    pane.show();
    find<QPushButton>(pane, "signIn")->click();
    QCoro::waitFor(cloud->finishConnect(server.browse(opened.last())));
    EXPECT_FALSE(cloud->connectError());
    EXPECT_TRUE(find<QWidget>(pane, "account")->isVisible());
    auto* notice = find<QLabel>(pane, "signInNotRemembered");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().startsWith(QStringLiteral("This sign-in won’t be remembered")));

    find<QPushButton>(pane, "signOut")->click();
    ASSERT_TRUE(waitUntil([&] { return !cloud->token(); }));
    EXPECT_TRUE(notice->isHidden());
}

TEST_F(CloudPaneTest, SigningInShowsTheAccountAndSigningOutTheSignInAgain)
{
    auto keys = platform::Keychain::secretService(QStringLiteral("ua.pelmot.test.") + QUuid::createUuid().toString(QUuid::Id128));
    auto cloud = makeCloud(*keys);
    CloudPane pane(settings, *cloud);
    pane.show();
    find<QPushButton>(pane, "signIn")->click();
    EXPECT_TRUE(find<QWidget>(pane, "cancelSignIn")->isVisible()) << "waiting for the browser";
    QCoro::waitFor(cloud->finishConnect(server.browse(opened.last())));
    ASSERT_TRUE(cloud->isSignedIn()) << cloud->connectError().value_or(QString()).toStdString();
    EXPECT_TRUE(find<QWidget>(pane, "account")->isVisible());
    EXPECT_FALSE(find<QWidget>(pane, "signIn")->isVisible());
    EXPECT_TRUE(find<QLabel>(pane, "signInNotRemembered")->isHidden()) << "the keyring keeps it";
    ASSERT_TRUE(waitUntil([&] { return cloud->usage().has_value(); }));
    EXPECT_EQ(find<QLabel>(pane, "usage")->text(), CloudPane::usageText(cloud->usage()));

    find<QPushButton>(pane, "signOut")->click();
    ASSERT_TRUE(waitUntil([&] { return !cloud->isSignedIn(); }));
    EXPECT_TRUE(find<QWidget>(pane, "signIn")->isVisible());
}

TEST_F(CloudPaneTest, UseTakesOnlyAUsableDifferentServer)
{
    auto nowhere = platform::Keychain::unavailable();
    auto cloud = makeCloud(*nowhere);
    CloudPane pane(settings, *cloud);
    pane.show();
    auto* field = find<QLineEdit>(pane, "server");
    auto* use = find<QPushButton>(pane, "useServer");
    EXPECT_EQ(field->text(), server.address());
    EXPECT_FALSE(use->isEnabled()) << "the address in use";
    field->setText(server.address() + QStringLiteral("  "));
    EXPECT_FALSE(use->isEnabled()) << "the same address with blanks";
    field->setText(QStringLiteral("http://cloud.example.org"));
    EXPECT_FALSE(use->isEnabled()) << "a token would travel in the clear";
    field->clear();
    ASSERT_TRUE(use->isEnabled());
    use->click();
    EXPECT_EQ(cloud->serverURL(), CloudStore::defaultServer());
    EXPECT_EQ(field->text(), CloudStore::defaultServer());
}

TEST(CloudPaneUsageTest, UsageLineAndBar)
{
    L10n::setLanguage(AppLanguage::en);
    EXPECT_EQ(CloudPane::usageText(std::nullopt), QStringLiteral("Loading…"));
    EXPECT_EQ(CloudPane::usedFraction(std::nullopt), 0);
    const CloudStore::Usage half{.usedBytes = 2'500'000'000, .quotaBytes = 5'000'000'000, .plan = "Free"};
    EXPECT_EQ(CloudPane::usageText(half), QStringLiteral("Free plan, 50% of 5.0 GB used"));
    const CloudStore::Usage over{.usedBytes = 9, .quotaBytes = 4, .plan = "Pro"};
    EXPECT_EQ(CloudPane::usedFraction(over), 1.0);
    const CloudStore::Usage noQuota{.usedBytes = 9, .quotaBytes = 0, .plan = "Pro"};
    EXPECT_EQ(CloudPane::usedFraction(noQuota), 0);
    EXPECT_TRUE(CloudPane::usageText(noQuota).contains(QStringLiteral(" 0% ")));
}

} // namespace
