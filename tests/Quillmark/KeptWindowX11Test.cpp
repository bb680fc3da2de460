// ctest-labels: x11
#include "Quillmark/Shared/KeptWindow.h"
#include "support/TestEnvironment.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace pelmot;

namespace {

// Put away by its title bar's close or hidden by the program, the window gives back its native
// window and its pixel buffer; shown again, it is the same window with what was typed into it,
// where it was.
TEST(KeptWindow, GivesBackItsNativeWindowOncePutAwayAndComesBackAsItWasLeft)
{
    const std::pair<const char*, std::function<void(QWidget&)>> ways[] = {
        {"closed", [](QWidget& window) { window.close(); }},
        {"hidden", [](QWidget& window) { window.hide(); }},
    };
    for (const auto& [way, putAway] : ways) {
        SCOPED_TRACE(way);
        KeptWindow window;
        auto* field = new QLineEdit(&window);
        (new QVBoxLayout(&window))->addWidget(field);
        window.setGeometry(200, 150, 400, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        field->setText(QStringLiteral("kept"));
        ASSERT_NE(window.backingStore(), nullptr);

        putAway(window);
        ASSERT_TRUE(test::waitUntil([&] { return window.windowHandle() == nullptr; }));
        EXPECT_EQ(window.backingStore(), nullptr);

        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(field->text(), QStringLiteral("kept"));
        EXPECT_EQ(window.geometry(), QRect(200, 150, 400, 300));
        EXPECT_NE(window.backingStore(), nullptr);
    }
}

// A window hidden and shown again before the loop turns keeps its native window.
TEST(KeptWindow, KeepsItsNativeWindowWhenShownAgainAtOnce)
{
    KeptWindow window;
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const WId shown = window.winId();
    window.hide();
    window.show();
    QTest::qWait(50);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.winId(), shown);
}

} // namespace
