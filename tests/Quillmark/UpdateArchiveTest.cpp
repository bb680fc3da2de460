// ctest-labels: unit
#include "Localization/L10n.h"
#include "Quillmark/Onboarding/UpdateArchive.h"
#include "Quillmark/Onboarding/UpdateTrust.h"

#include "support/UpdatePackage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmot;
using test::ArchiveEntry;
using Kind = ArchiveEntry::Kind;

namespace {
// Packs lists of entries into an archive, unpacks it through UpdateArchive and checks what is
// accepted, what is refused and whether the copy on disk still matches. Tests start from the same
// good install and add one entry, set a limit or change the copy, so a refusal can be put down to
// that one difference. Unpacking goes into a folder nested in a box, where anything written beside
// it shows up. Each unpacking gets a temporary folder of its own, so no remains of another are
// met.
QString writeArchive(const QTemporaryDir& dir, const std::vector<ArchiveEntry>& entries)
{
    const QString path = dir.filePath(QStringLiteral("update.archive"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(test::makeArchive(entries));
    return path;
}

std::vector<ArchiveEntry> goodEntries() { return test::installEntries(7, QStringLiteral("/dev/null"), QStringLiteral("x")); }

// Unpacks into "<dir>/box/out" and reports whether anything appeared in "<dir>/box" besides it.
struct Unpacked {
    std::expected<void, QString> result;
    bool wroteOutside;
};

Unpacked unpackIntoBox(const QTemporaryDir& dir, const QString& archive, UpdateArchive::Limits limits = {})
{
    QDir(dir.path()).mkpath(QStringLiteral("box/out"));
    auto result = UpdateArchive::unpack(archive, dir.filePath(QStringLiteral("box/out")), limits);
    // System adds broken links and special files such as devices, which the other filters would
    // leave out.
    const QStringList box = QDir(dir.filePath(QStringLiteral("box"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    return {std::move(result), box != QStringList{QStringLiteral("out")}};
}
} // namespace

TEST(UpdateArchiveTest, UnpacksAnInstallAndTheCopyMatchesItsArchive)
{
    QTemporaryDir dir;
    const QString archive = writeArchive(dir, goodEntries());
    const auto unpacked = unpackIntoBox(dir, archive);
    ASSERT_TRUE(unpacked.result.has_value()) << qPrintable(unpacked.result.error());
    const QString copy = dir.filePath(QStringLiteral("box/out/Pelmot"));
    EXPECT_TRUE(QFileInfo(copy + QStringLiteral("/bin/pelmot")).isExecutable());
    // The good install carries a link from lib to share, which the refused path through a link
    // below relies on. Qt reports the target as an absolute path.
    EXPECT_EQ(QFileInfo(copy + QStringLiteral("/lib")).symLinkTarget(), copy + QStringLiteral("/share"));
    EXPECT_EQ(UpdateTrust::buildOf(copy), 7);
    EXPECT_TRUE(UpdateArchive::matches(archive, copy));
}

TEST(UpdateArchiveTest, RefusesEntriesThatLeaveTheFolderOrAreNoPlainFiles)
{
    // Link targets count from the folder that holds the link. From Pelmot/bin, "../../x" lands
    // beside Pelmot, and "lib/../.." goes one down and two up. "Other/file" would stay inside the
    // output folder but is refused too, since everything has to lie under Pelmot.
    const struct {
        const char* what;
        ArchiveEntry entry;
    } cases[] = {
        {"parent folder", {QStringLiteral("Pelmot/../evil"), Kind::file, "x"}},
        {"climbs out", {QStringLiteral("../evil"), Kind::file, "x"}},
        {"absolute path", {QStringLiteral("/tmp/pelmot-evil"), Kind::file, "x"}},
        {"absolute link", {QStringLiteral("Pelmot/out"), Kind::link, {}, QStringLiteral("/etc")}},
        {"link climbing out", {QStringLiteral("Pelmot/out"), Kind::link, {}, QStringLiteral("../../escape")}},
        {"link beside the top folder", {QStringLiteral("Pelmot/out"), Kind::link, {}, QStringLiteral("../escape")}},
        {"link from a subfolder above the top", {QStringLiteral("Pelmot/bin/out"), Kind::link, {}, QStringLiteral("../../x")}},
        {"link climbing after descending", {QStringLiteral("Pelmot/out"), Kind::link, {}, QStringLiteral("lib/../..")}},
        {"path through a link", {QStringLiteral("Pelmot/lib/planted"), Kind::file, "x"}},
        {"hard link", {QStringLiteral("Pelmot/hard"), Kind::hardLink, {}, QStringLiteral("Pelmot/BUILD")}},
        {"device", {QStringLiteral("Pelmot/null"), Kind::device}},
        {"outside the top folder", {QStringLiteral("Other/file"), Kind::file, "x"}},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        auto entries = goodEntries();
        entries.push_back(c.entry);
        const auto unpacked = unpackIntoBox(dir, writeArchive(dir, entries));
        EXPECT_FALSE(unpacked.result.has_value()) << c.what;
        EXPECT_FALSE(unpacked.wroteOutside) << c.what;
    }
    // The absolute path lies outside the box, so `wroteOutside` could not notice it.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/pelmot-evil")));
}

TEST(UpdateArchiveTest, StopsAtTheSizeAndEntryBounds)
{
    // The messages are compared word for word, so the language has to be fixed first.
    L10n::setLanguage(AppLanguage::en);
    QTemporaryDir dir;
    auto entries = goodEntries();
    // This file alone passes the limit of 3000 bytes, while 5000 leaves room for it and the small
    // files of the install.
    entries.push_back({QStringLiteral("Pelmot/big"), Kind::file, QByteArray(4000, 'x')});
    const QString archive = writeArchive(dir, entries);
    EXPECT_EQ(unpackIntoBox(dir, archive, {.bytes = 3000}).result, std::unexpected(QStringLiteral("The update is too large.")));
    QTemporaryDir other;
    // Only the number of entries is limited here; the bytes keep their default.
    EXPECT_EQ(unpackIntoBox(other, writeArchive(other, entries), {.entries = 3}).result,
              std::unexpected(QStringLiteral("The update is too large.")));
    QTemporaryDir enough;
    EXPECT_TRUE(unpackIntoBox(enough, writeArchive(enough, entries), {.bytes = 5000}).result.has_value());
}

TEST(UpdateArchiveTest, ACopyChangedAfterUnpackingNoLongerMatches)
{
    const struct {
        const char* what;
        std::function<void(const QString&)> change;
    } cases[] = {
        {"a changed byte", [](const QString& copy) {
             // ReadWrite keeps the rest of the file, where WriteOnly would empty it. One byte is
             // overwritten in place, so the length gives nothing away and the content has to be
             // compared.
             QFile file(copy + QStringLiteral("/share/notes.txt"));
             file.open(QIODevice::ReadWrite);
             file.write("R");
         }},
        {"an added file", [](const QString& copy) {
             // Opening is enough to create the empty file. Finding it takes a look at what the
             // copy holds beyond the archive's entries.
             QFile file(copy + QStringLiteral("/bin/helper"));
             file.open(QIODevice::WriteOnly);
         }},
        {"a lost executable bit", [](const QString& copy) {
             // The bytes stay the same and only the mode differs.
             QFile::setPermissions(copy + QStringLiteral("/bin/pelmot"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
         }},
        {"a retargeted link", [](const QString& copy) {
             // QFile::link does not replace an existing name, so the old link goes first. The new
             // target exists as well, so the link isn't broken, merely different.
             QFile::remove(copy + QStringLiteral("/lib"));
             QFile::link(QStringLiteral("bin"), copy + QStringLiteral("/lib"));
         }},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString archive = writeArchive(dir, goodEntries());
        ASSERT_TRUE(unpackIntoBox(dir, archive).result.has_value());
        const QString copy = dir.filePath(QStringLiteral("box/out/Pelmot"));
        c.change(copy);
        EXPECT_FALSE(UpdateArchive::matches(archive, copy)) << c.what;
    }
}
