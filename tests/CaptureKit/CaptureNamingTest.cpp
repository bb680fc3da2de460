// ctest-labels: unit
#include "CaptureKit/CaptureNaming.h"
#include "CaptureKit/FileNameTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace pelmot;

namespace {

// Checks how a base name becomes a file name inside a given folder: numbering around taken names,
// replacing separators, cutting to the byte limit, adding a date stamp, and formatting durations.
// Where the disk does not matter, a set of taken names stands in for it through the existence
// test, so /captures need not exist. The tests of application names and of links use a temporary
// directory and the built-in existence test instead.
const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/captures"));

// The set is copied into the returned closure, so it outlives the call. Only the last path
// component is compared, so a URL in the wrong folder would still match; uniqueName therefore
// checks the folder itself.
CaptureNaming::ExistsTest taken(QSet<QString> names)
{
    return [names](const QUrl& url) { return names.contains(QFileInfo(url.toLocalFile()).fileName()); };
}

QString uniqueName(const QString& base, QSet<QString> names)
{
    const QUrl url = CaptureNaming::uniqueURL(folder, base, "png", taken(std::move(names)));
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(QFileInfo(url.toLocalFile()).absolutePath(), "/captures");
    return QFileInfo(url.toLocalFile()).fileName();
}

TEST(CaptureNamingTest, FirstFreeNameInTheFolder)
{
    EXPECT_EQ(uniqueName("Shot", {}), "Shot.png");
    EXPECT_EQ(uniqueName("Shot", {"Shot.png", "Shot (2).png"}), "Shot (3).png");
    EXPECT_EQ(uniqueName("Shot", {"Shot (2).png"}), "Shot.png");
    // The lowest free number wins: (2) fills the gap although (3) is taken.
    EXPECT_EQ(uniqueName("Shot", {"Shot.png", "Shot (3).png"}), "Shot (2).png");
    // A number already in the base is plain text, so the result gets a second suffix and does not
    // count on to (3).
    EXPECT_EQ(uniqueName("Shot (2)", {"Shot (2).png"}), "Shot (2) (2).png");
}

TEST(CaptureNamingTest, NamesNeverLeaveTheFolder)
{
    const QString tooLong = QString(300, QChar(0x0416)); // two UTF-8 bytes each
    // Each slash or NUL becomes one dash while dots stay, so the three slashes of the first case
    // give three dashes. A base that is empty or only dots falls back to Pelmot.
    const struct {
        QString base;
        QString expected;
    } cases[] = {
        {"../../etc/passwd", "..-..-etc-passwd.png"},
        {"..", "Pelmot.png"},
        {".", "Pelmot.png"},
        {"", "Pelmot.png"},
        {QStringLiteral("a") + QChar(0) + "b", "a-b.png"},
        {"/", "-.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uniqueName(c.base, {}), c.expected) << c.base.toStdString();

    const QString cut = uniqueName(tooLong, {});
    EXPECT_LE(cut.toUtf8().size(), 255);
    // 255 bytes less 4 for ".png" leave 251, which hold 125 whole two-byte characters: 254 bytes
    // in all.
    EXPECT_EQ(cut, QString(125, QChar(0x0416)) + ".png") << "cut on a character boundary";
    // The suffix has to fit in the limit too: adding " (2)" to the name already cut would give 258
    // bytes, so the base must be cut shorter.
    const QString numbered = uniqueName(tooLong, {cut});
    EXPECT_LE(numbered.toUtf8().size(), 255);
    EXPECT_TRUE(numbered.endsWith(" (2).png"));

    const QString emoji = QString::fromUtf8("\xF0\x9F\x91\x8D").repeated(70); // four bytes each
    // 251 bytes hold 62 whole four-byte characters. Each is a surrogate pair in a QString, so a
    // cut by UTF-16 units could split one.
    EXPECT_EQ(uniqueName(emoji, {}), QString::fromUtf8("\xF0\x9F\x91\x8D").repeated(62) + ".png");
}

TEST(CaptureNamingTest, HostileApplicationNameStaysInTheTargetFolder)
{
    QTemporaryDir dir;
    const QUrl target = QUrl::fromLocalFile(dir.filePath("shots"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("shots")));
    // Removal of illegal characters is switched off, so the separators reach uniqueURL and it
    // alone must keep the file in the folder.
    const FileNameTemplate appOnly{QStringLiteral("{app}"), false, false, 1};
    for (const QString& app : {QStringLiteral("../escape"), QStringLiteral(".."), QStringLiteral("/tmp/x")}) {
        const auto name = appOnly.render({QDateTime::currentDateTime(), app, QStringLiteral("Screenshot"),
                                          QTimeZone::systemTimeZone()});
        const QUrl url = CaptureNaming::uniqueURL(target, name.name, "png");
        EXPECT_EQ(QFileInfo(url.toLocalFile()).absolutePath(), dir.filePath("shots")) << app.toStdString();
    }
}

TEST(CaptureNamingTest, DefaultExistenceTestCountsDanglingLinks)
{
    QTemporaryDir dir;
    // A check that follows links would report this name as free, since the target is absent, yet
    // the directory entry is there.
    ASSERT_EQ(::symlink("/nonexistent/target", QFile::encodeName(dir.filePath("Shot.png")).constData()), 0);
    const QUrl url = CaptureNaming::uniqueURL(QUrl::fromLocalFile(dir.path()), "Shot", "png");
    EXPECT_EQ(QFileInfo(url.toLocalFile()).fileName(), "Shot (2).png");
}

TEST(CaptureNamingTest, DateStampedNames)
{
    // A fixed offset of one hour, so the expected text does not depend on the machine's own zone.
    const QTimeZone zone(3600);
    const QDateTime date(QDate(2025, 3, 7), QTime(9, 5, 3), zone);
    EXPECT_EQ(CaptureNaming::fileName("Pelmot", date, "png", zone), "Pelmot 2025-03-07 at 09.05.03.png");
    const QUrl url = CaptureNaming::uniqueURL(folder, "Pelmot", date, "png", zone,
                                              taken({"Pelmot 2025-03-07 at 09.05.03.png"}));
    EXPECT_EQ(QFileInfo(url.toLocalFile()).fileName(), "Pelmot 2025-03-07 at 09.05.03 (2).png");
}

TEST(CaptureNamingTest, Durations)
{
    // Seconds are rounded before they are split: 3599.6 becomes 3600 and so gains an hours field.
    // 100000 is 27 hours (97200), 46 minutes (2760) and 40 seconds. Negative, NaN and huge values
    // give 0:00.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"},        {59.4, "0:59"},        {59.5, "1:00"},     {65, "1:05"},
        {3599.4, "59:59"},  {3599.6, "1:00:00"},   {3665, "1:01:05"},  {100000, "27:46:40"},
        {-3, "0:00"},       {std::nan(""), "0:00"}, {1e300, "0:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptureNaming::duration(c.seconds), c.text) << c.seconds;
}

} // namespace
