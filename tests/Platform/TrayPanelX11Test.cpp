// ctest-labels: x11
#include "Platform/TrayPanel.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace pelmot;
using namespace pelmot::test;
using platform::TrayPanel::backdrop;

namespace {

xcb_connection_t* display() { return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection(); }

xcb_atom_t atom(const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(display(), xcb_intern_atom(display(), 0, uint16_t(strlen(name)), name), nullptr), &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window of the test desktop's tray, which owns the tray's selection.
xcb_window_t trayManager()
{
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> owner(
        xcb_get_selection_owner_reply(display(), xcb_get_selection_owner(display(), atom("_NET_SYSTEM_TRAY_S0")), nullptr), &free);
    return owner ? owner->owner : XCB_NONE;
}

class Panel : public QWidget {
public:
    explicit Panel(QColor colour, Qt::WindowFlags flags = Qt::X11BypassWindowManagerHint, QRect place = {300, 300, 120, 30})
        : m_colour(colour)
    {
        setWindowFlags(Qt::FramelessWindowHint | flags);
        setGeometry(place);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_colour);
        // What a panel shows on itself: a clock's figures, another icon.
        painter.fillRect(QRect(40, 8, 30, 14), Qt::white);
    }

private:
    QColor m_colour;
};

// A tray that names the colour of its icons is obeyed; the panel itself is read from the screen
// around the icon's place, not from what is drawn on it.
TEST(TrayPanelX11, ReadsTheTraysNamedColourAndThePanelAroundTheIcon)
{
    const xcb_window_t manager = trayManager();
    ASSERT_NE(manager, xcb_window_t(XCB_NONE)) << "the test desktop runs a tray";
    const xcb_atom_t colours = atom("_NET_SYSTEM_TRAY_COLORS");
    EXPECT_FALSE(backdrop(QRect()).foreground);
    // Normal, error, warning and success, 16 bits a channel.
    const std::array<uint32_t, 12> named{0xeeee, 0xdddd, 0x1111, 0xffff, 0, 0, 0xffff, 0xffff, 0, 0, 0xffff, 0};
    xcb_change_property(display(), XCB_PROP_MODE_REPLACE, manager, colours, XCB_ATOM_CARDINAL, 32, named.size(), named.data());
    xcb_flush(display());
    EXPECT_EQ(backdrop(QRect()).foreground, QColor(0xee, 0xdd, 0x11));
    xcb_delete_property(display(), manager, colours);
    xcb_flush(display());
    EXPECT_FALSE(backdrop(QRect()).foreground);

    for (const QColor colour : {QColor(0x20, 0x20, 0x20), QColor(0xf0, 0xf0, 0xf0)}) {
        Panel panel(colour);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        const QRect icon(panel.geometry().topLeft() + QPoint(36, 4), QSize(40, 22));
        EXPECT_TRUE(waitUntil([&] { return backdrop(icon).panel == colour; })) << qPrintable(colour.name());
    }
}

// A tray that draws the icon itself from a picture it was sent does not say where the icon is:
// the panel is then the largest of the docks the window manager keeps, the test desktop's tray
// among them, whatever larger windows there are.
TEST(TrayPanelX11, WithoutTheIconsPlaceThePanelIsTheLargestDock)
{
    const QColor colour(0x30, 0x60, 0x90);
    Panel window(QColor(0x90, 0x30, 0x60), Qt::Window, QRect(100, 100, 800, 300));
    Panel dock(colour, Qt::Window, QRect(200, 500, 600, 40));
    for (Panel* panel : {&window, &dock}) {
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    }
    const xcb_atom_t dockType = atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(display(), XCB_PROP_MODE_REPLACE, xcb_window_t(dock.winId()), atom("_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &dockType);
    xcb_flush(display());
    EXPECT_TRUE(waitUntil([&] { return backdrop(QRect()).panel == colour; }));
}

TEST(TrayPanelX11, ThePanelsColourIsWhatMostOfItsPointsShow)
{
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(QColor(30, 30, 30));
    picture.setPixelColor(1, 1, Qt::white);
    picture.setPixelColor(2, 2, Qt::white);
    EXPECT_EQ(platform::TrayPanel::dominantColour(picture, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}), QColor(30, 30, 30));
    EXPECT_EQ(platform::TrayPanel::dominantColour(picture, {{20, 20}}), std::nullopt);
}

} // namespace
