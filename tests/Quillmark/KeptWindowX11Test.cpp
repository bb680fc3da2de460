// ctest-labels: x11
#include "Quillmark/Shared/KeptWindow.h"
#include "support/TestEnvironment.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

// Hidden, the window gives back its native window and its pixel buffer; shown again, it is the
// same window with what was typed into it, where it was.
TEST(KeptWindow, GivesBackItsNativeWindowWhileHiddenAndComesBackAsItWasLeft)
{
    KeptWindow window;
    auto* field = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(field);
    window.setGeometry(200, 150, 400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    field->setText(QStringLiteral("kept"));
    ASSERT_NE(window.backingStore(), nullptr);

    window.hide();
    ASSERT_TRUE(test::waitUntil([&] { return !window.testAttribute(Qt::WA_WState_Created); }));
    EXPECT_EQ(window.windowHandle(), nullptr);
    EXPECT_EQ(window.backingStore(), nullptr);

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(field->text(), QStringLiteral("kept"));
    EXPECT_EQ(window.geometry(), QRect(200, 150, 400, 300));
    EXPECT_NE(window.backingStore(), nullptr);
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
