// ctest-labels: unit
#include "CaptureKit/FileNameTemplate.h"

#include <gtest/gtest.h>

#include <limits>

using namespace pelmot;

namespace {

// Checks how a file name pattern is rendered: token expansion, the UTC switch, replacement of
// illegal characters, the fallback name and the counter. The helpers build a context and a
// template, and the tests compare the rendered name and, where it matters, the flag that tells
// whether the counter was used. One fixed offset serves throughout, so results do not depend on
// the machine's zone.
const QTimeZone twoHoursAhead(2 * 3600);

// The same zone goes into the date and into the context, so without UTC a pattern shows exactly
// the time passed in. Leaving out the application gives an absent value, not an empty text.
FileNameTemplate::Context at(QDate date, QTime time, std::optional<QString> app = std::nullopt,
                             QString type = QStringLiteral("Screenshot"))
{
    return {QDateTime(date, time, twoHoursAhead), std::move(app), std::move(type), twoHoursAhead};
}

// UTC is off here; a test that needs it sets the field afterwards.
FileNameTemplate pattern(const QString& format, bool removeIllegal = true, std::int64_t counter = 1)
{
    return {format, false, removeIllegal, counter};
}

TEST(FileNameTemplateTest, RendersTheTokens)
{
    const auto march7 = at(QDate(2025, 3, 7), QTime(9, 5, 3), QStringLiteral("Mail"));
    // Date and time parts are padded to two digits while the counter is not, as "07-7" shows.
    // Token names are case-sensitive, and an unknown or unclosed token stays in the name as text.
    const struct {
        FileNameTemplate fileNameTemplate;
        FileNameTemplate::Rendered expected;
    } cases[] = {
        {FileNameTemplate::defaultTemplate(), {"Pelmot 2025-03-07 at 09.05.03", false}},
        {pattern("{year}{month}{day}-{hour}{minute}{second}"), {"20250307-090503", false}},
        {pattern("{day}-{counter}", true, 7), {"07-7", true}},
        {pattern("{day}-{counter}", true, 12), {"07-12", true}},
        {pattern("{app} {type}"), {"Mail Screenshot", false}},
        {pattern("{Date} {foo} {Counter} {date"), {"{Date} {foo} {Counter} {date", false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fileNameTemplate.render(march7), c.expected) << c.fileNameTemplate.format.toStdString();

    EXPECT_EQ(pattern("{app} {type}").render(at(QDate(2025, 3, 7), QTime(9, 5, 3))).name, "Screenshot")
        << "no application: the leading space is trimmed";
}

TEST(FileNameTemplateTest, UtcShiftsAcrossMidnight)
{
    FileNameTemplate utc = pattern("{date} {hour}");
    utc.useUTC = true;
    // 01:30 two hours ahead of UTC is 23:30 on the day before, so the date has to change along
    // with the hour.
    const auto earlyMorning = at(QDate(2025, 3, 8), QTime(1, 30));
    EXPECT_EQ(utc.render(earlyMorning).name, "2025-03-07 23");
    utc.useUTC = false;
    EXPECT_EQ(utc.render(earlyMorning).name, "2025-03-08 01");
}

TEST(FileNameTemplateTest, IllegalCharactersAndEmptyResults)
{
    const auto context = at(QDate(2025, 3, 7), QTime(9, 5, 3), QStringLiteral("A/B:C\\D"));
    EXPECT_EQ(pattern("{app}").render(context).name, "A-B-C-D");
    EXPECT_EQ(pattern("{app}", false).render(context).name, "A/B:C\\D") << "switched off, the text passes";
    EXPECT_EQ(pattern("x//y").render(context).name, "x--y");
    EXPECT_EQ(pattern(QStringLiteral("a") + QChar(0) + "b").render(context).name, "a-b");

    const auto noApp = at(QDate(2025, 3, 7), QTime(9, 5, 3));
    // Trimming leaves nothing, and the fallback name steps in so that a file never gets an empty
    // name.
    EXPECT_EQ(pattern("   ").render(noApp).name, "Pelmot");
    EXPECT_EQ(pattern("{app}").render(noApp).name, "Pelmot");
    EXPECT_EQ(pattern("\t x\n ").render(noApp).name, "x\n") << "line breaks are not trimmed";
}

TEST(FileNameTemplateTest, ExpansionsAreNotExpandedAgain)
{
    const auto context = at(QDate(2025, 3, 7), QTime(9, 5, 3), QStringLiteral("{counter} {date}"));
    // Replacing tokens one after another over the whole text would turn the inserted {counter}
    // into 5; the inserted application name must not be scanned again.
    const auto rendered = pattern("{app}", true, 5).render(context);
    EXPECT_EQ(rendered.name, "{counter} {date}");
    EXPECT_FALSE(rendered.usedCounter) << "only the pattern decides";
}

TEST(FileNameTemplateTest, CounterIsTheCallersAndSaturates)
{
    FileNameTemplate counted = pattern("{counter}");
    const auto context = at(QDate(2025, 3, 7), QTime(9, 5, 3));
    EXPECT_EQ(counted.render(context), counted.render(context)) << "rendering advances nothing";
    // Rendering leaves the counter alone, so 2 appears only after this explicit step.
    counted.advanceCounter();
    EXPECT_EQ(counted.render(context).name, "2");

    // Adding one to the largest value would overflow a signed integer, which is undefined
    // behaviour, so the counter stays where it is.
    counted.nextCounter = std::numeric_limits<std::int64_t>::max();
    counted.advanceCounter();
    EXPECT_EQ(counted.nextCounter, std::numeric_limits<std::int64_t>::max());
}

} // namespace
