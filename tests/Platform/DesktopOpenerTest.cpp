// ctest-labels: unit
#include "Platform/Browser.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace std::chrono_literals;
using pelmot::test::waitUntil;

namespace {

// Puts `script` as the only xdg-open on the PATH (none for an empty script) for the test's span.
class OpenerOnPath {
public:
    explicit OpenerOnPath(const QByteArray& script) : m_path(qgetenv("PATH"))
    {
        if (!script.isEmpty()) {
            QFile opener(m_folder.filePath(QStringLiteral("xdg-open")));
            opener.open(QIODevice::WriteOnly);
            opener.write("#!/bin/sh\n" + script);
            opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", m_folder.path().toLocal8Bit());
    }
    ~OpenerOnPath() { qputenv("PATH", m_path); }
    QString file(const char* name) const { return m_folder.filePath(QString::fromLatin1(name)); }

private:
    QByteArray m_path;
    QTemporaryDir m_folder;
};

} // namespace

TEST(BrowserTest, AFailureIsReportedOnlyWhenNoBrowserOpens)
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
        platform::Browser::open(page, &context, [&failed] { failed = true; });
        if (c.fails) {
            EXPECT_TRUE(waitUntil([&] { return failed; })) << c.what;
            continue;
        }
        QFile handed(opener.file("page"));
        ASSERT_TRUE(waitUntil([&] { return handed.size() > 0; })) << c.what;
        QTest::qWait(200);
        EXPECT_FALSE(failed) << c.what;
        ASSERT_TRUE(handed.open(QIODevice::ReadOnly));
        EXPECT_EQ(QUrl(QString::fromUtf8(handed.readAll())), page) << c.what;
    }

    OpenerOnPath missing({});
    bool heard = false;
    {
        QObject gone;
        platform::Browser::open(page, &gone, [&heard] { heard = true; });
    }
    QTest::qWait(100);
    EXPECT_FALSE(heard) << "nobody is told once the asker is gone";
}
