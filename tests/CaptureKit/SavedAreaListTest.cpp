// ctest-labels: unit
#include "CaptureKit/SavedAreaList.h"
#include "Platform/Defaults.h"
#include "support/KeptAside.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmot;
using platform::Defaults;

namespace {

// Exercises a bounded, newest-first list of named rectangles, first in memory and then stored as
// JSON through Defaults. The in-memory tests fill a list through add or from a vector and compare
// the order of its names through this helper. The stored tests share a fixture holding a settings
// file in a temporary directory: they save a list or plant raw bytes under the list's key, then
// load it back. Between them they fix the rules on naming, replacement, the size limit, and what
// happens to data that cannot be read.
QStringList names(const SavedAreaList& list)
{
    QStringList result;
    for (const SavedArea& area : list.areas())
        result << area.name;
    return result;
}

// Each call makes a fresh id, so a test that needs one has to read it back from the list.
SavedArea area(const QString& name, Rect rect = Rect(0, 0, 10, 10)) { return {QUuid::createUuid(), name, rect}; }

TEST(SavedAreaListTest, AddTrimsAndReplacesTheSameNameInAnyCase)
{
    SavedAreaList list;
    // The edges move outwards: 10.4 to 110.6 becomes 10 to 111, hence width 101, and 20.6 to 70.7
    // becomes 20 to 71, hence height 51.
    const SavedArea first = list.add("  Header \n", Rect(10.4, 20.6, 100.2, 50.1));
    EXPECT_EQ(first.name, "Header");
    EXPECT_EQ(first.rect, Rect(10, 20, 101, 51)) << "made integral";
    list.add("Other", Rect(0, 0, 5, 5));

    // The replacement goes to the front under a new id, so an id kept from the replaced area no
    // longer finds anything.
    const SavedArea again = list.add("HEADER", Rect(0, 0, 1, 1));
    EXPECT_EQ(names(list), (QStringList{"HEADER", "Other"}));
    EXPECT_NE(again.id, first.id);
}

TEST(SavedAreaListTest, BlankNamesTakeTheFirstFreeDefault)
{
    SavedAreaList list(std::vector<SavedArea>{area("Area 1"), area("Area 3")});
    EXPECT_EQ(list.nextDefaultName("Area"), "Area 2");
    EXPECT_EQ(names(list), (QStringList{"Area 1", "Area 3"})) << "asking changes nothing";

    // "area 2" does not block the default "Area 2", but add then replaces it because case is
    // ignored there. The list therefore stays at two entries.
    SavedAreaList mixed(std::vector<SavedArea>{area("Area 1"), area("area 2")});
    EXPECT_EQ(mixed.add("   ", Rect(0, 0, 1, 1)).name, "Area 2")
        << "exact comparison for the default, case-insensitive for the replacement";
    EXPECT_EQ(names(mixed), (QStringList{"Area 2", "Area 1"}));
}

TEST(SavedAreaListTest, TheEleventhAreaDropsTheOldest)
{
    SavedAreaList list;
    // Adds n0 to n10. The last one pushes out n0, which leaves n1 at the back.
    for (int i = 0; i < 11; ++i)
        list.add(QStringLiteral("n%1").arg(i), Rect(0, 0, 1, 1));
    ASSERT_EQ(list.areas().size(), SavedAreaList::limit);
    EXPECT_EQ(list.areas().front().name, "n10");
    EXPECT_EQ(list.areas().back().name, "n1");
}

TEST(SavedAreaListTest, RenameAndRemove)
{
    SavedAreaList list(std::vector<SavedArea>{area("One"), area("Two")});
    const QUuid one = list.areas()[0].id;
    // A blank name and an unknown id both leave the list as it was.
    list.rename(one, "   ");
    list.rename(QUuid::createUuid(), "Nobody");
    EXPECT_EQ(names(list), (QStringList{"One", "Two"}));
    list.rename(one, " Two ");
    EXPECT_EQ(names(list), (QStringList{"Two", "Two"})) << "rename keeps other areas of that name";
    list.remove(QUuid::createUuid());
    EXPECT_EQ(list.areas().size(), 2u);
    // Both areas are called "Two" by now, so only the id tells which one goes.
    list.remove(one);
    EXPECT_EQ(list.areas().size(), 1u);
}

TEST(SavedAreaListTest, SizeText)
{
    EXPECT_EQ(area("a", Rect(0, 0, 1280, 720)).sizeText(), QStringLiteral("1280 \u00D7 720"));
    // Halves round up: 10.5 gives 11, where rounding to even would give 10.
    EXPECT_EQ(area("a", Rect(0, 0, 99.5, 10.5)).sizeText(), QStringLiteral("100 \u00D7 11"));
}

class StoredAreasTest : public ::testing::Test {
protected:
    // Must stay declared before m_defaults, whose initialiser asks it for the path. It is also
    // destroyed after m_defaults.
    QTemporaryDir m_dir;
    Defaults m_defaults{m_dir.filePath("defaults.json")};
    const QString m_key = QString::fromLatin1(SavedAreaList::defaultsKey);
};

TEST_F(StoredAreasTest, StoredFormRoundTrips)
{
    SavedAreaList list;
    list.add("Top bar", Rect(0.5, 1, 300, 20));
    list.add("Ünïcode “name”", Rect(-100, -50, 20, 30));
    list.save(m_defaults);
    EXPECT_EQ(SavedAreaList::load(m_defaults), list);

    const QByteArray stored = *m_defaults.data(m_key);
    // Ids are stored in upper case without braces, while QUuid prints lower case.
    const QString upperId = list.areas()[0].id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_TRUE(stored.contains(upperId.toLatin1())) << stored.constData();
    EXPECT_TRUE(stored.contains("\"rect\":[[-100.0,-50.0],[20.0,30.0]]")) << stored.constData();
}

TEST_F(StoredAreasTest, LoadReadsTheFirstTenAndRefusesBadData)
{
    QByteArray twelve = "{\"areas\":[";
    for (int i = 0; i < 12; ++i)
        twelve += QStringLiteral("%1{\"id\":\"%2\",\"name\":\"a%3\",\"rect\":[[1,2],[3,4]],\"extra\":0}")
                      .arg(i ? "," : "", QUuid::createUuid().toString(QUuid::WithoutBraces))
                      .arg(i)
                      .toUtf8();
    twelve += "]}";
    m_defaults.set(m_key, twelve);
    const SavedAreaList loaded = SavedAreaList::load(m_defaults);
    ASSERT_EQ(loaded.areas().size(), 10u);
    EXPECT_EQ(loaded.areas()[0].name, "a0");
    EXPECT_EQ(loaded.areas()[0].rect, Rect(1, 2, 3, 4));

    // One bad entry empties the whole list. Refused here are broken JSON, a missing array, an id
    // that is no UUID, an id in braces and a missing name.
    for (const char* bad : {"not json", "{}", R"({"areas": [{"id": "nope", "name": "a", "rect": [[0,0],[1,1]]}]})",
                            R"({"areas": [{"id": "{00000000-0000-0000-0000-000000000001}", "name": "a",
                                 "rect": [[0,0],[1,1]]}]})",
                            R"({"areas": [{"id": "00000000-0000-0000-0000-000000000001", "rect": [[0,0],[1,1]]}]})"}) {
        m_defaults.set(m_key, QByteArray(bad));
        EXPECT_TRUE(SavedAreaList::load(m_defaults).areas().empty()) << bad;
    }
}

TEST_F(StoredAreasTest, UnreadableListIsKeptAsideBeforeItIsReplaced)
{
    const QByteArray unreadable = R"({"areas": [{"id": "x", "name": "From a newer version"}]})";
    m_defaults.set(m_key, unreadable);
    SavedAreaList list = SavedAreaList::load(m_defaults);
    EXPECT_EQ(m_defaults.data(m_key), unreadable) << "loading never writes";
    list.add("New", Rect(0, 0, 10, 10));
    list.save(m_defaults);
    // Exactly one copy is expected, holding the old bytes unchanged.
    EXPECT_EQ(pelmot::test::keptAside(m_dir.path(), m_key), QList<QByteArray>{unreadable});
    EXPECT_EQ(SavedAreaList::load(m_defaults), list);
}

} // namespace
