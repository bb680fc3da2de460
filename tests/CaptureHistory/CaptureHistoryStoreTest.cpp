// ctest-labels: unit
#include "CaptureHistory/CaptureHistoryStore.h"
#include "Localization/L10n.h"

#include <QSignalSpy>

#include <thread>

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

const QDateTime morning(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC);

CaptureMedia at(const char* name, int hour, std::optional<AppMetadata> metadata = std::nullopt)
{
    return CaptureMedia(QUrl::fromLocalFile(QStringLiteral("/c/") + QString::fromUtf8(name)),
                        morning.addSecs(hour * 3600), std::move(metadata));
}

QStringList names(const QList<CaptureMedia>& list)
{
    QStringList result;
    for (const CaptureMedia& media : list)
        result << media.url.fileName();
    return result;
}

class Store : public ::testing::Test {
protected:
    void TearDown() override { L10n::setLanguage(AppLanguage::en); }
};

TEST_F(Store, CreationSortsNewestFirstAndKeepsTiesInOrder)
{
    CaptureHistoryStore store({at("ten.png", 10), at("twelve.png", 12), at("tieA.png", 11), at("tieB.png", 11)}, 1000);
    EXPECT_EQ(names(store.allMedia()), (QStringList{"twelve.png", "tieA.png", "tieB.png", "ten.png"}));
    EXPECT_EQ(store.filter(), HistoryFilter::all);
    EXPECT_TRUE(store.query().isEmpty());

    store.replaceAll({at("b.png", 1), at("a.png", 1), at("c.png", 2), at("b.png", 3)});
    EXPECT_EQ(names(store.allMedia()), (QStringList{"b.png", "c.png", "b.png", "a.png"}));
}

TEST_F(Store, AddPutsTheNewRecordFirstAndTrimsTheEnd)
{
    CaptureHistoryStore store({at("ten.png", 10), at("eleven.png", 11), at("twelve.png", 12)}, 3);
    QSignalSpy changes(&store, &CaptureHistoryStore::allMediaChanged);

    store.add(at("older.png", 1));
    EXPECT_EQ(names(store.allMedia()), (QStringList{"older.png", "twelve.png", "eleven.png"}));
    EXPECT_EQ(changes.count(), 3);  // removal step, insertion, trim

    changes.clear();
    CaptureMedia replacement = at("twelve.png", 2);
    replacement.duration = "0:05";
    store.add(replacement);
    EXPECT_EQ(names(store.allMedia()), (QStringList{"twelve.png", "older.png", "eleven.png"}));
    EXPECT_EQ(store.allMedia().first(), replacement);
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(Store, CapacityAtOrBelowZeroKeepsNothing)
{
    CaptureHistoryStore store({at("a.png", 1), at("b.png", 2)}, -5);
    EXPECT_TRUE(store.allMedia().isEmpty());
    EXPECT_EQ(store.capacity(), -5);
    QSignalSpy changes(&store, &CaptureHistoryStore::allMediaChanged);
    store.add(at("c.png", 3));
    EXPECT_TRUE(store.allMedia().isEmpty());
    EXPECT_EQ(changes.count(), 3);

    store.setCapacity(2);
    store.add(at("d.png", 4));
    store.add(at("e.png", 5));
    store.add(at("f.png", 6));
    QSignalSpy capacityChanges(&store, &CaptureHistoryStore::capacityChanged);
    store.setCapacity(2);
    EXPECT_EQ(capacityChanges.count(), 0);
    store.setCapacity(1);
    EXPECT_EQ(capacityChanges.count(), 1);
    EXPECT_EQ(names(store.allMedia()), (QStringList{"f.png"}));
}

TEST_F(Store, UpdateAndRemoveMatchByUrlAmongDuplicates)
{
    CaptureHistoryStore store({at("a.png", 3), at("b.png", 2), at("a.png", 1)}, 1000);
    QSignalSpy changes(&store, &CaptureHistoryStore::allMediaChanged);

    store.update(at("missing.png", 5));
    EXPECT_EQ(changes.count(), 0);

    CaptureMedia uploaded = at("a.png", 0);
    uploaded.cloudURL = QUrl("https://share.example/a");
    store.update(uploaded);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(store.allMedia()[0], uploaded);  // kept in place although its date is the oldest
    EXPECT_FALSE(store.allMedia()[2].isUploaded());

    store.remove(at("a.png", 99));
    EXPECT_EQ(names(store.allMedia()), (QStringList{"b.png"}));
    store.remove(at("missing.png", 5));
    EXPECT_EQ(changes.count(), 3);

    store.setFilter(HistoryFilter::videos);
    store.setQuery("x");
    store.removeAll();
    store.removeAll();
    EXPECT_TRUE(store.allMedia().isEmpty());
    EXPECT_EQ(changes.count(), 5);
    EXPECT_EQ(store.filter(), HistoryFilter::videos);
    EXPECT_EQ(store.query(), "x");
}

TEST_F(Store, AssignmentsNotifyOnlyOnARealChange)
{
    CaptureHistoryStore store({at("a.png", 1)}, 10);
    QSignalSpy queries(&store, &CaptureHistoryStore::queryChanged);
    QSignalSpy filters(&store, &CaptureHistoryStore::filterChanged);
    QSignalSpy lists(&store, &CaptureHistoryStore::allMediaChanged);

    store.setQuery("cafe");
    store.setQuery("cafe");
    store.setFilter(HistoryFilter::all);
    store.replaceAll({at("a.png", 1)});
    EXPECT_EQ(queries.count(), 1);
    EXPECT_EQ(filters.count(), 0);
    EXPECT_EQ(lists.count(), 0);

    store.restore(HistoryPanelState{{0, 40}, 3, HistoryFilter::gifs, "cafe", morning});
    EXPECT_EQ(queries.count(), 1);
    EXPECT_EQ(filters.count(), 1);
    EXPECT_EQ(store.snapshot({0, 40}, 3, morning), (HistoryPanelState{{0, 40}, 3, HistoryFilter::gifs, "cafe", morning}));
}

TEST_F(Store, VisibleMediaAndCountsByFilter)
{
    CaptureHistoryStore store({at("one.png", 6, AppMetadata{"Editor", "Notes", std::nullopt, std::nullopt}),
                               at("two.png", 5), at("clip.mp4", 4), at("clip2.mov", 3), at("loop.gif", 2)},
                              1000);
    store.setFilter(HistoryFilter::videos);
    EXPECT_EQ(names(store.visibleMedia()), (QStringList{"clip.mp4", "clip2.mov"}));
    const QMap<HistoryFilter, qsizetype> all{{HistoryFilter::all, 5}, {HistoryFilter::screenshots, 2},
                                             {HistoryFilter::videos, 2}, {HistoryFilter::gifs, 1}};
    EXPECT_EQ(store.countsByFilter(), all);

    store.setQuery(" NOTES ");
    EXPECT_TRUE(store.visibleMedia().isEmpty());
    const QMap<HistoryFilter, qsizetype> notes{{HistoryFilter::all, 1}, {HistoryFilter::screenshots, 1},
                                               {HistoryFilter::videos, 0}, {HistoryFilter::gifs, 0}};
    EXPECT_EQ(store.countsByFilter(), notes);
    store.setFilter(HistoryFilter::all);
    EXPECT_EQ(names(store.visibleMedia()), (QStringList{"one.png"}));
}

TEST_F(Store, EmptyMessagesInEnglishAndThroughTheLookup)
{
    CaptureHistoryStore empty({}, 1000);
    empty.setQuery("anything");
    EXPECT_EQ(empty.emptyMessage(), "No captures yet.");

    CaptureHistoryStore store({at("shot.png", 1)}, 1000);
    EXPECT_EQ(store.emptyMessage(), std::nullopt);

    struct Case {
        HistoryFilter filter;
        QString query;
        std::optional<QString> english;
    };
    const Case cases[] = {
        {HistoryFilter::videos, "", "No videos in history."},
        {HistoryFilter::videos, " \n ", "No videos in history."},
        {HistoryFilter::gifs, "", "No gifs in history."},
        {HistoryFilter::screenshots, "", std::nullopt},
        {HistoryFilter::screenshots, "  zebra  ", "No captures match \u201C  zebra  \u201D."},
        {HistoryFilter::all, "100% %@ %d", "No captures match \u201C100% %@ %d\u201D."},
        {HistoryFilter::all, "  ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        store.setFilter(c.filter);
        store.setQuery(c.query);
        EXPECT_EQ(store.emptyMessage(), c.english);
        // English keys are their own text, except the GIF sentence which is one key of its own.
        const auto expected = c.english && c.filter == HistoryFilter::gifs ? std::optional<QString>("No GIFs in history.")
                                                                           : c.english;
        L10n::setLanguage(AppLanguage::en);
        EXPECT_EQ(store.localizedEmptyMessage(), expected);
    }

    L10n::setLanguage(AppLanguage::en);
    EXPECT_EQ(empty.localizedEmptyMessage(), "No captures yet.");
    EXPECT_EQ(HistoryFilterInfo::localizedTitle(HistoryFilter::gifs), "GIFs");
}

TEST_F(Store, LocalizedTextsFollowTheLanguage)
{
    CaptureHistoryStore store({at("shot.png", 1)}, 1000);
    L10n::setLanguage(AppLanguage::uk);
    store.setQuery(" %d %@");
    EXPECT_EQ(store.localizedEmptyMessage(), "Немає знімків за запитом « %d %@».");
    store.setQuery("");
    store.setFilter(HistoryFilter::gifs);
    EXPECT_EQ(store.localizedEmptyMessage(), "В історії немає GIF.");
    EXPECT_EQ(HistoryFilterInfo::localizedTitle(HistoryFilter::videos), "Відео");
}

TEST(StoreDeathTest, UseOffTheMainThreadStopsTheProcess)
{
    CaptureHistoryStore store({at("a.png", 1)}, 10);
    EXPECT_DEATH(std::thread([&store] { store.add(at("b.png", 2)); }).join(),
                 "Main-thread violation in CaptureHistory/CaptureHistoryStore at line [0-9]+");
}

TEST(HistoryPanelState, RestorableWithinTheGivenSecondsAndCodedWithAllMembers)
{
    const HistoryPanelState state{{1.5, -2}, 4, HistoryFilter::screenshots, " q ", morning};
    EXPECT_EQ(state.restorable(morning.addSecs(30), 30), state);
    EXPECT_EQ(state.restorable(morning.addSecs(30), 29.5), std::nullopt);
    EXPECT_EQ(state.restorable(morning.addSecs(30), std::nan("")), std::nullopt);

    const auto bytes = encodeHistoryPanelState(state);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(decodeHistoryPanelState(*bytes), state);
    EXPECT_TRUE(bytes->startsWith(R"({"scrollOffset":[1.5,-2.0],"selectedIndex":4,"filter":"screenshots")"));
    EXPECT_FALSE(decodeHistoryPanelState(R"({"scrollOffset":[0,0],"selectedIndex":0,"filter":"all","query":""})"));
    EXPECT_FALSE(decodeHistoryPanelState(
        R"({"scrollOffset":[0,0],"selectedIndex":0,"filter":"All","query":"","timestamp":0})"));
}

} // namespace
