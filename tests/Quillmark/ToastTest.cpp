// ctest-labels: gui
#include "Platform/Symbols.h"
#include "Quillmark/Shared/CaptureScreens.h"
#include "Quillmark/Shared/Toast.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// Checks where a toast stands, how long it lives and that its symbol can be drawn. The placement
// is first computed for given screens, then read off two real toasts, which must share one place
// and remove themselves. The last test shows nothing: it scans the application's sources for toast
// calls and draws each symbol it finds.
TEST(ToastTest, PlacementIsCentredAtEighteenPercentOfTheScreensHeight)
{
    // Across, (1000 - 200) / 2 = 400; up, 0.18 × 500 = 90. The screen's origin is added, so the
    // second case gives 1000 + 350 = 1350 and -100 + 108 = 8.
    EXPECT_EQ(Toast::placement(Size{200, 40}, Rect(0, 0, 1000, 500)), Rect(400, 90, 200, 40));
    // A second screen to the right of the first.
    EXPECT_EQ(Toast::placement(Size{100, 40}, Rect(1000, -100, 800, 600)), Rect(1350, 8, 100, 40));
}

TEST(ToastTest, ToastShowsItsMessageUnderTheSameScreenAndFadesAwayOnItsOwn)
{
    // Started before the toasts, so the time measured at the end covers their whole life.
    QElapsedTimer clock;
    clock.start();
    QPointer<QWidget> first = Toast::show(QStringLiteral("Text has been copied"), QStringLiteral("doc.on.clipboard"));
    QPointer<QWidget> second = Toast::show(QStringLiteral("No text found"), QStringLiteral("text.viewfinder"));
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("ToastMessage"))->text(), QStringLiteral("Text has been copied"));
    EXPECT_TRUE(first->testAttribute(Qt::WA_TransparentForMouseEvents));

    const Rect frame = CaptureScreens::activeScreenFrame();
    const double primary = CaptureScreens::primaryHeight();
    const QRect geometry = first->geometry();
    EXPECT_NEAR(geometry.center().x(), frame.midX(), 1);
    // The frame counts upwards from the primary screen's bottom, the widget downwards from its
    // top. QRect::bottom() is the last row inside, hence the extra 1: on a height of 1000, a
    // bottom() of 819 means 180 above the lower edge.
    EXPECT_NEAR(primary - geometry.bottom() - 1, frame.minY() + 0.18 * frame.height(), 1);
    // Neither queued nor merged: the second stands where the first does, over it.
    const QRect other = second->geometry();
    EXPECT_NEAR(other.center().x(), geometry.center().x(), 1) << "both toasts stand at the same place";
    EXPECT_EQ(other.bottom(), geometry.bottom()) << "both toasts stand at the same place";
    EXPECT_TRUE(other.intersects(geometry));
    EXPECT_TRUE(first->isVisible() && second->isVisible());

    // The QPointers turn null once the toasts are deleted, so being hidden is not enough.
    ASSERT_TRUE(waitUntil([&] { return !first && !second; }));
    EXPECT_GE(clock.elapsed(), Toast::visibleMilliseconds + Toast::fadeMilliseconds - 50);
}

// A toast whose symbol has no glyph shows an empty slot beside its text.
TEST(ToastTest, EverySymbolAToastOfTheApplicationAsksForIsDrawn)
{
    const QString root = sourceDir();
    ASSERT_FALSE(root.isEmpty());
    // The symbol is the last argument of a toast, written out where the toast is asked for.
    const QRegularExpression toast(QString::fromLatin1(R"re((?:\.toast|Toast::show)\s*\([^;]*?,\s*QStringLiteral\("([^"]+)"\)\s*\)\s*;)re"));
    QStringList symbols;
    QDirIterator files(root + QStringLiteral("/Quillmark"), {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        // The pattern may run over several lines but not past a semicolon, so a match stays within
        // one statement.
        for (const auto& match : toast.globalMatch(QString::fromUtf8(file.readAll())))
            symbols << match.captured(1);
    }
    // Without these known symbols, a pattern that matched nothing would leave the loop below empty
    // and the test passing.
    for (const char* expected : {"waveform", "waveform.slash", "text.quote", "checkmark.icloud", "link"})
        EXPECT_TRUE(symbols.contains(QString::fromLatin1(expected))) << "the scan misses " << expected;
    for (const QString& symbol : symbols)
        EXPECT_FALSE(platform::Symbols::pixmap(symbol, 16, Qt::white).isNull()) << symbol.toStdString();
}

} // namespace
