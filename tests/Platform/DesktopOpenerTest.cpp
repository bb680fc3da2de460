// ctest-labels: unit
#include "Platform/DesktopOpener.h"

#include "support/OpenerOnPath.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace std::chrono_literals;
using pelmot::test::OpenerOnPath;
using pelmot::test::waitUntil;

TEST(DesktopOpenerTest, AFailureIsReportedOnlyWhenNothingOpens)
{
    struct Case {
        const char* what;
        QByteArray script;
        bool fails;
    };
    const Case cases[] = {
        {"the opener hands the page on", "printf '%s' \"$1\" > \"${0%/*}/page\"\n", false},
        // As long as its input stays open: until this program ends.
        {"the opener is still running", "printf '%s' \"$1\" > \"${0%/*}/page\"\nread line\n", false},
        {"the opener finds no browser", "exit 3\n", true},
        {"no opener at all", {}, true},
    };
    const QUrl page(QStringLiteral("https://cloud.example/connect?state=AB&device=Олена's laptop"));
    for (const Case& c : cases) {
        OpenerOnPath opener(c.script);
        QObject context;
        bool failed = false;
        platform::DesktopOpener::open(page, &context, [&failed] { failed = true; });
        if (c.fails) {
            EXPECT_TRUE(waitUntil([&] { return failed; })) << c.what;
            continue;
        }
        QFile handed(opener.file("page"));
        ASSERT_TRUE(waitUntil([&] { return handed.size() > 0; })) << c.what;
        // The page file appears before the script has ended, so a failure reported late needs this
        // time to arrive before the flag is checked.
        QTest::qWait(200);
        EXPECT_FALSE(failed) << c.what;
        ASSERT_TRUE(handed.open(QIODevice::ReadOnly));
        EXPECT_EQ(QUrl(QString::fromUtf8(handed.readAll())), page) << c.what;
    }

    // Without an opener the request fails, as in the last case above, so silence here comes from
    // the context being gone.
    OpenerOnPath missing({});
    bool heard = false;
    {
        QObject gone;
        platform::DesktopOpener::open(page, &gone, [&heard] { heard = true; });
    }
    QTest::qWait(100);
    EXPECT_FALSE(heard) << "nobody is told once the asker is gone";
}
