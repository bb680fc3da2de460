// ctest-labels: x11
#include "Platform/ModalKeyboard.h"
#include "support/KeyboardTesting.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

class ActivationCounter : public QObject {
public:
    int count = 0;

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate)
            ++count;
        return false;
    }
};

// An alert opened as its window first shows: the window manager may activate the window after the
// alert, as it asked for that a moment before. The alert takes the keyboard back, and the keys
// reach it.
TEST(ModalKeyboardX11Test, AnAlertKeepsTheKeyboardWhenTheWindowItBlocksIsActivatedAfterIt)
{
    QWidget owner;
    owner.resize(500, 300);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    auto* alert = new QMessageBox(QMessageBox::Warning, QString(), QStringLiteral("Can’t read notes.mp4"),
                                  QMessageBox::Ok, &owner);
    alert->setWindowModality(Qt::WindowModal);
    platform::ModalKeyboard::keep(*alert);
    bool answered = false;
    QObject::connect(alert, &QMessageBox::finished, [&] { answered = true; });
    alert->open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(alert));

    // The late activation, straight from the display as the window manager's is.
    ActivationCounter ownerActivations;
    owner.installEventFilter(&ownerActivations);
    ASSERT_TRUE(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(owner.winId())}));
    ASSERT_TRUE(waitUntil([&] { return ownerActivations.count > 0; }));
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == alert; }));
    syncWithDisplay();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(waitUntil([&] { return answered; }));
}

} // namespace
