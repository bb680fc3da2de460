// The history index is read at every start and written after every capture, and the search runs
// on every keystroke in the history strip, so all three must stay well inside a frame. Each
// figure comes with a baseline from the same run: plain file input and output of the same bytes
// for the index, a case-insensitive substring test without folding for the search.
#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureHistory/HistoryPersistence.h"
#include "CaptureHistory/HistorySearch.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace pelmot;

namespace {

constexpr int itemCount = 1000;
// A fixed instant dates the items and is handed to load() as well, so the result does not depend
// on the day of the run. Items lie a minute apart, the oldest 999 minutes back.
const QDateTime now = QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);

const QString apps[] = {"Firefox", "Files", "Terminal", "Text Editor", "Kalender", "Café Manager"};
// Accents, Cyrillic and full-width letters stand among plain ASCII, so the search text is not all
// of the simplest kind.
const QString windows[] = {"Quarterly report — Draft 3", "~/projects/pelmot", "Résumé.pdf",
                           "Inbox (12) – Mail", "Зустріч о 10:00", "ＦＵＬＬ width title"};
const QString extensions[] = {"png", "png", "jpg", "mp4", "gif", "mov"};

QList<CaptureMedia> makeHistory(const QString& folder)
{
    QList<CaptureMedia> list;
    for (int i = 0; i < itemCount; ++i) {
        // The names do not repeat: day, minute, second and extension cycle with periods 28, 60, 59
        // and 6, which coincide again only after 24,780 items.
        const QString path = QStringLiteral("%1/Pelmot 2024-05-%2 at 10.%3.%4.%5")
                                 .arg(folder)
                                 .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                                 .arg(i % 60, 2, 10, QLatin1Char('0'))
                                 .arg(i % 59, 2, 10, QLatin1Char('0'))
                                 .arg(extensions[i % 6]);
        // A real one-byte file stands behind each entry, so its URL points to something that
        // exists.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
        // Dividing by 6 before taking the remainder moves the window title on once per round of
        // apps, so all 36 pairs of app and title occur.
        CaptureMedia media(QUrl::fromLocalFile(path), now.addSecs(-60 * i),
                           AppMetadata{apps[i % 6], windows[(i / 6) % 6], QStringLiteral("org.example.app%1").arg(i % 6),
                                       QUrl::fromLocalFile(QStringLiteral("/usr/share/applications/app%1.desktop").arg(i % 6))});
        if (i % 3 == 0)
            media.duration = QStringLiteral("%1:%2").arg(i % 10).arg(i % 60, 2, 10, QLatin1Char('0'));
        // Some entries carry the optional fields and others lack them. The ids start at 2^53 + 1,
        // where a double can no longer hold each integer exactly, so they need true 64-bit
        // handling.
        if (i % 4 == 0) {
            media.cloudURL = QUrl(QStringLiteral("https://share.example/v/%1").arg(i));
            media.cloudMediaID = 9007199254740993LL + i;
        }
        list.append(media);
    }
    return list;
}

// Member order matters: history is initialised from captures.path(), so captures must be declared
// first. The temporary folder also has to live as long as the entries that point into it.
struct Fixture {
    QTemporaryDir captures;
    QList<CaptureMedia> history = makeHistory(captures.path());
    QByteArray indexBytes;

    // The index is saved and then read back, which gives the raw baselines the same bytes that
    // save() produced.
    Fixture()
    {
        HistoryPersistence::save(history);
        QFile file(HistoryPersistence::indexPath());
        file.open(QIODevice::ReadOnly);
        indexBytes = file.readAll();
    }
};

// Built on first use, not at program start, because save() must not run before main has isolated
// the environment.
Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void SaveIndex(benchmark::State& state)
{
    const auto& history = fixture().history;
    for (auto _ : state)
        HistoryPersistence::save(history);
}

void SaveIndexBaselineRawWrite(benchmark::State& state)
{
    const QByteArray& bytes = fixture().indexBytes;
    const QString path = HistoryPersistence::folder() + QStringLiteral("/baseline.json");
    // flush() hands Qt's buffer to the system and fsync() then waits for the disk. Without the
    // flush, fsync could miss bytes still held in the QFile.
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        file.flush();
        ::fsync(file.handle());
    }
}

void LoadIndex(benchmark::State& state)
{
    // Called for its side effect: the index file has to exist before the loop, and writing it must
    // stay outside the timing.
    fixture();
    for (auto _ : state) {
        const auto loaded = HistoryPersistence::load(std::optional<double>(2592000), now);
        // Guards the figure: a load that lost entries would look fast for the wrong reason.
        if (loaded.size() != itemCount)
            state.SkipWithError("the index did not load completely");
        benchmark::DoNotOptimize(loaded);
    }
}

void LoadIndexBaselineRawRead(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        QFile file(HistoryPersistence::indexPath());
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(file.readAll());
    }
}

void SearchThreeTerms(benchmark::State& state)
{
    CaptureHistoryStore store(fixture().history, itemCount);
    // The query is set once, so the loop times visibleMedia() alone.
    store.setQuery(QStringLiteral("report firefox PNG"));
    qsizetype found = 0;
    for (auto _ : state) {
        const auto visible = store.visibleMedia();
        found = visible.size();
        benchmark::DoNotOptimize(visible);
    }
    state.counters["found"] = double(found);
}

void SearchBaselineUnfoldedContains(benchmark::State& state)
{
    const auto& history = fixture().history;
    const QStringList terms{"report", "firefox", "PNG"};
    for (auto _ : state) {
        QList<CaptureMedia> visible;
        for (const CaptureMedia& media : history) {
            // Line breaks between the fields keep a term from matching across the end of one and
            // the start of the next.
            QString text = media.url.fileName();
            if (media.appMetadata)
                text += '\n' + media.appMetadata->app + '\n' + media.appMetadata->window + '\n'
                    + media.appMetadata->bundleID.value_or(QString());
            // all_of stops at the first missing term. All three meet only when i is a multiple of
            // 36 (Firefox, the report title and png), which gives 28 of the 1000 items.
            if (std::all_of(terms.begin(), terms.end(),
                            [&](const QString& term) { return text.contains(term, Qt::CaseInsensitive); }))
                visible.append(media);
        }
        benchmark::DoNotOptimize(visible);
    }
}

} // namespace

BENCHMARK(SaveIndex)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(SaveIndexBaselineRawWrite)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(LoadIndex)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(LoadIndexBaselineRawRead)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(SearchThreeTerms)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(SearchBaselineUnfoldedContains)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    pelmot::test::isolateEnvironment();
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize() removes the flags it knows, so whatever is left is a mistyped option and ends
    // the program before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
