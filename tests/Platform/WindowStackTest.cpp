// ctest-labels: x11
#include "Platform/WindowList.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/XcbReply.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

using namespace pelmot;
using namespace pelmot::platform;

namespace {

xcb_atom_t atom(xcb_connection_t* c, std::string_view name)
{
    const auto reply = x11::own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.data()), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

// A title as a program stored it: the property, its type and its bytes.
struct Property {
    std::string_view name;
    std::string_view type;
    std::string_view bytes;
};

// Older programs name their windows in WM_NAME only, in whatever encoding their locale needed, and
// the type says which; a newer one's _NET_WM_NAME is UTF-8 and wins.
TEST(WindowStackTest, TitlesAreDecodedByThePropertyTypeTheyWereStoredAs)
{
    xcb_connection_t* c = x11::connection();
    ASSERT_TRUE(c);
    const struct {
        std::vector<Property> properties;
        QString title;
    } cases[] = {
        // An xterm titled so in a UTF-8 locale: ISO 8859-5 selected into the right half.
        {{{"WM_NAME", "COMPOUND_TEXT", "\x1b\x2d\x4c\xc2\xd5\xda\xe1\xe2"}}, QStringLiteral("Текст")},
        // Latin-1 in the right half until the escape switches it, ASCII on the left throughout.
        {{{"WM_NAME", "COMPOUND_TEXT", "Caf\xe9 \x1b\x2d\x4c\xc2\xd5\xda\xe1\xe2 1"}}, QStringLiteral("Café Текст 1")},
        {{{"WM_NAME", "UTF8_STRING", "Текст ✓"}}, QStringLiteral("Текст ✓")},
        {{{"WM_NAME", "STRING", "Caf\xe9"}}, QStringLiteral("Café")},
        {{{"WM_NAME", "STRING", "Caf\xe9"}, {"_NET_WM_NAME", "UTF8_STRING", "Кава"}}, QStringLiteral("Кава")},
        {{{"WM_NAME", "COMPOUND_TEXT", "\x1b\x2d\x4c\xc2\xd5\xda\xe1\xe2"}, {"_NET_WM_NAME", "UTF8_STRING", "Кава"}},
         QStringLiteral("Кава")},
        // Not text at all: no title rather than its bytes.
        {{{"WM_NAME", "CARDINAL", "abcd"}}, QString()},
    };
    const xcb_window_t root = x11::rootWindow();
    for (const auto& example : cases) {
        SCOPED_TRACE(example.title.toStdString());
        const xcb_window_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        for (const Property& property : example.properties) {
            const bool words = property.type == "CARDINAL";
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, property.name), atom(c, property.type),
                                words ? 32 : 8, uint32_t(property.bytes.size() / (words ? 4 : 1)), property.bytes.data());
        }
        // The list asks on the same connection, after the changes.
        const auto described = WindowList::system().describe(window);
        xcb_destroy_window(c, window);
        ASSERT_TRUE(described);
        EXPECT_EQ(described->title, example.title);
    }
    xcb_flush(c);
}

// A window that draws its own frame gives its application id and the width of the see-through
// margin around what it shows; extents that do not fit the window are ignored.
TEST(WindowStackTest, AWindowsOwnMarginIsLeftOutOfWhatIsSeenAndItsApplicationIdRead)
{
    xcb_connection_t* c = x11::connection();
    ASSERT_TRUE(c);
    const QRect window(100, 80, 300, 200);
    const struct {
        const char* name;
        std::vector<uint32_t> extents;
        QRect visible;
    } cases[] = {
        {"left, right, top, bottom", {26, 22, 23, 29}, QRect(126, 103, 252, 148)},
        {"none", {}, window},
        {"three values", {26, 22, 23}, window},
        {"wider than the window", {200, 200, 0, 0}, window},
    };
    const xcb_window_t root = x11::rootWindow();
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        const xcb_window_t id = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, root, int16_t(window.x()), int16_t(window.y()),
                          uint16_t(window.width()), uint16_t(window.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        if (!example.extents.empty())
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32,
                                uint32_t(example.extents.size()), example.extents.data());
        const std::string_view applicationID = "org.example.Editor";
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_GTK_APPLICATION_ID"), atom(c, "UTF8_STRING"), 8,
                            uint32_t(applicationID.size()), applicationID.data());
        const auto described = WindowList::system().describe(id);
        xcb_destroy_window(c, id);
        ASSERT_TRUE(described);
        EXPECT_EQ(described->frame, window);
        EXPECT_EQ(described->visibleFrame, example.visible);
        EXPECT_EQ(described->identity.applicationID, QStringLiteral("org.example.Editor"));
    }
    xcb_flush(c);
}

} // namespace
