// ctest-labels: gui
#include "Platform/Defaults.h"
#include "Quillmark/Recording/RecordToolbar.h"
#include "Quillmark/Recording/RecordingSettingsPopover.h"
#include "Quillmark/Selection/AllInOneModel.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "support/EnglishTexts.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <variant>
#include <vector>

using namespace pelmot;

namespace {

// What the toolbar asked of the selection, in order.
using Call = std::variant<Size, std::optional<double>, bool, std::monostate>;

// Drives a record toolbar with no selection overlay behind it. Clicks, keys and menu actions go
// into the toolbar, and the callbacks set on `model` write what it asks for into `calls`, which
// the tests compare with the expected list. Settings take another path, from the toolbar through
// `store` to `defaults`, so a test can check the live value and the stored one apart. The toolbar
// is built on first use, so a test that wants it to start with another model or other inputs must
// set them before its first call to toolbar() or control().
class RecordToolbarTest : public ::testing::Test {
protected:
    RecordToolbarTest()
    {
        model.settings = &store;
        model.setRect(Rect(100, 100, 640, 480));
        // Like the selection controller: the top-left corner stays, tiny sides are refused.
        model.resize = [this](Size size) {
            // Noted before the size is checked, so a request that the model refuses still shows up
            // in `calls`.
            calls.push_back(size);
            const Rect r = model.rect();
            // Y grows upwards here, so keeping the top edge means working down from maxY. From
            // Rect(100, 100, 640, 480) the top is 580, and asking for 320 × 240 gives y = 580 -
            // 240 = 340, with the top still at 580.
            if (r != Rect::zero() && size.width >= 4 && size.height >= 4)
                model.setRect(Rect(r.minX(), r.maxY() - size.height, size.width, size.height));
        };
        // An empty ratio is recorded too, as an empty optional, which is how Freeform appears in
        // `calls`.
        model.setAspect = [this](std::optional<double> ratio) { calls.push_back(ratio); };
        model.record = [this](bool gif) { calls.push_back(gif); };
        // This request has no argument, so an empty alternative holds its place in the order.
        model.fullscreen = [this] { calls.push_back(std::monostate{}); };
    }

    RecordToolbar& toolbar()
    {
        if (!m_toolbar) {
            // The lambda hands out `inputs` as it is when called, not as it was when the toolbar
            // was built, so a test may swap the devices later.
            m_toolbar = std::make_unique<RecordToolbar>(model, nullptr, [this] { return inputs; });
            m_toolbar->show();
        }
        return *m_toolbar;
    }

    // Finds a child by object name and by type. The default suits the tool buttons, while the
    // record rows are push buttons and need the type spelled out, or nothing is found. A failed
    // lookup is reported with the name and gives null.
    template <typename T = QToolButton>
    T* control(const char* name)
    {
        T* found = toolbar().findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Stands in for opening the menu. Qt sends aboutToShow just before a menu appears, so emitting
    // it lets the entries be brought up to date and read without a popup on screen. Call it again
    // after changing `inputs` or the settings.
    QMenu* openedMicrophoneMenu()
    {
        QMenu* menu = control("microphone")->menu();
        emit menu->aboutToShow();
        return menu;
    }

    // Menu titles with the ones carrying the check mark marked, separators as "-".
    static std::vector<std::string> items(const QMenu& menu)
    {
        std::vector<std::string> titles;
        // The mark is read from the action's icon, not from isChecked(), so "Built-in" with an
        // icon is listed as "✓ Built-in".
        for (const QAction* action : menu.actions())
            titles.push_back(action->isSeparator() ? "-" : (action->icon().isNull() ? "" : "✓ ") + action->text().toStdString());
        return titles;
    }

    // Gives the first action with exactly this title, or null. It can't reach the second of two
    // devices with the same name; those have to be picked by position.
    static QAction* item(const QMenu& menu, const QString& title)
    {
        for (QAction* action : menu.actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }

    // Reads the store's current value, while saved() loads a new one from `defaults`. A change
    // that shows in both has been written through.
    const CaptureSettings& settings() const { return store.value(); }
    CaptureSettings saved() { return CaptureSettings::load(defaults); }

    QTemporaryDir dir;
    // The order of these members matters: the path comes from `dir`, and `store` is built on
    // `defaults`.
    platform::Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    SettingsStore store{defaults};
    AllInOneModel model;
    std::vector<Call> calls;
    platform::AudioInputs inputs;

private:
    // Declared last so that it is destroyed first, while the model, store and inputs it was given
    // still exist.
    std::unique_ptr<RecordToolbar> m_toolbar;
};

TEST_F(RecordToolbarTest, SizeFieldsApplyOnlyFiniteNumbersInRange)
{
    // Fractions are cut off, not rounded: 400.9 shows as 400.
    model.setRect(Rect(100, 100, 400.9, 300.2));
    QLineEdit* width = toolbar().widthField();
    QLineEdit* height = toolbar().heightField();
    EXPECT_EQ(width->text(), QStringLiteral("400"));
    EXPECT_EQ(height->text(), QStringLiteral("300"));

    // The rows run in order on one toolbar. The first two change the selection, and the rest must
    // leave it at the 320 × 240 of the second. Besides text that is no number, they try values
    // that parse but are not finite, 1e400, which is too large for a double, 9223372036854775808,
    // which is one more than a qint64 can hold, and -9.3e18, which is below its minimum.
    const struct {
        const char* width;
        const char* height;
        bool submitHeight;
        // Empty means that the input must be refused without a call to the model.
        std::optional<Size> applied;
    } cases[] = {
        {"640.6", "480", false, Size{640.6, 480}},
        {"320", "240", true, Size{320, 240}},  // the width field's text counts when only the height is submitted
        {"abc", "480", false, std::nullopt},
        {"", "480", true, std::nullopt},
        {"640", "nan", false, std::nullopt},
        {"inf", "480", false, std::nullopt},
        {"-inf", "480", true, std::nullopt},
        {"1e400", "480", false, std::nullopt},
        {"640", "9223372036854775808", true, std::nullopt},
        {"-9.3e18", "480", false, std::nullopt},
    };
    for (const auto& c : cases) {
        const Rect before = model.rect();
        calls.clear();
        width->setText(QString::fromUtf8(c.width));
        height->setText(QString::fromUtf8(c.height));
        // Setting the texts applies nothing by itself; Return in one field submits both.
        QTest::keyClick(c.submitHeight ? height : width, Qt::Key_Return);
        if (c.applied) {
            ASSERT_EQ(calls.size(), 1u) << c.width << " × " << c.height;
            EXPECT_EQ(std::get<Size>(calls[0]), *c.applied);
            EXPECT_EQ(model.rect().maxY(), before.maxY()) << "the top edge stays";
        } else {
            EXPECT_TRUE(calls.empty()) << c.width << " × " << c.height;
            EXPECT_EQ(model.rect(), before);
        }
        // Either way the fields end up showing the selection in whole points.
        EXPECT_EQ(width->text(), QString::number(qint64(model.rect().width()))) << c.width;
        // The cast cuts off the fraction, as the fields do: after 640.6 is applied, the width
        // field reads 640.
        EXPECT_EQ(height->text(), QString::number(qint64(model.rect().height()))) << c.height;
    }
    // Still the size from the second row, so none of the refused rows got through.
    EXPECT_EQ(model.rect().size, (Size{320, 240}));
}

TEST_F(RecordToolbarTest, PresetsOfferRatiosThenSizesAndPassThemUnchanged)
{
    QMenu* menu = control("presets")->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(items(*menu), (std::vector<std::string>{"Freeform", "-", "16:9", "4:3", "1:1", "3:4", "9:16", "-",
                                                      "1920 × 1080", "1280 × 720", "1080 × 1080", "1080 × 1920",
                                                      "800 × 600", "640 × 480"}));
    // This triggers the two separators as well. They must ask for nothing: 14 actions leave 12
    // calls.
    for (QAction* action : menu->actions())
        action->trigger();
    // Compared exactly, so the ratios must be the same doubles. 0.75 and 0.5625 are exact in
    // binary, while 16:9 and 4:3 are written as divisions to get the same rounding.
    const std::vector<Call> expected{
        std::optional<double>(), std::optional(16.0 / 9), std::optional(4.0 / 3), std::optional(1.0),
        std::optional(0.75), std::optional(0.5625), Size{1920, 1080}, Size{1280, 720}, Size{1080, 1080},
        Size{1080, 1920}, Size{800, 600}, Size{640, 480}};
    EXPECT_EQ(calls, expected);
}

TEST_F(RecordToolbarTest, WholeScreenAndRecordRowsCallTheModel)
{
    QTest::mouseClick(control("wholeScreen"), Qt::LeftButton);
    // The rows answer anywhere inside their 44 pt, even far from the title.
    auto* gif = control<QPushButton>("recordGIF");
    auto* video = control<QPushButton>("recordVideo");
    EXPECT_EQ(gif->height(), 44);
    EXPECT_EQ(video->width(), 300);
    EXPECT_EQ(toolbar().sizeHint().width(), 300) << "the overlay places it by its hint";
    // Near the top right corner here, and near the bottom left one for the video row, so both ends
    // of a row are tried.
    QTest::mouseClick(gif, Qt::LeftButton, {}, QPoint(gif->width() - 2, 1));
    QTest::mouseClick(video, Qt::LeftButton, {}, QPoint(2, video->height() - 2));
    // The empty entry is the whole screen request, then true for the GIF row and false for the
    // video row.
    EXPECT_EQ(calls, (std::vector<Call>{std::monostate{}, true, false}));
}

TEST_F(RecordToolbarTest, RecordRowsAnswerOnlyForAnAreaWithWidthAndHeight)
{
    auto* video = control<QPushButton>("recordVideo");
    // No width, no height, and no area at all. The rectangle is set on the model directly, so
    // `calls` stays empty unless a row answers.
    for (const Rect& flat : {Rect(100, 100, 0, 480), Rect(100, 100, 640, 0), Rect::zero()}) {
        model.setRect(flat);
        EXPECT_FALSE(video->isEnabled()) << flat.width() << "×" << flat.height();
        QTest::mouseClick(video, Qt::LeftButton);
        QTest::mouseClick(control<QPushButton>("recordGIF"), Qt::LeftButton);
    }
    EXPECT_TRUE(calls.empty());
    // The same button must come back to life once the area has both sides, without a new toolbar.
    model.setRect(Rect(100, 100, 640, 480));
    QTest::mouseClick(video, Qt::LeftButton);
    EXPECT_EQ(calls, std::vector<Call>{false});
}

TEST_F(RecordToolbarTest, TogglesFlipTheirOwnSettingAndSaveAtOnce)
{
    const struct {
        const char* name;
        // A pointer to the member lets one loop check each switch against its own field.
        bool CaptureSettings::*field;
    } toggles[] = {
        {"Record computer audio", &CaptureSettings::recordSystemAudio},
        {"Show camera", &CaptureSettings::recordCamera},
        {"Highlight clicks", &CaptureSettings::highlightClicks},
        {"Show keystrokes", &CaptureSettings::showKeystrokes},
    };
    for (const auto& toggle : toggles) {
        QToolButton* button = control(toggle.name);
        EXPECT_FALSE(button->property("on").toBool()) << toggle.name;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(toggle.name));
        // A copy is needed, because settings() returns a reference and the click changes what it
        // refers to.
        const CaptureSettings before = settings();
        // A corner of the cell, away from the symbol, counts too.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1));
        CaptureSettings expected = before;
        expected.*(toggle.field) = true;
        // Whole settings are compared, so a click that also touched another field would fail here.
        EXPECT_EQ(settings(), expected) << toggle.name << " changes only its own field";
        EXPECT_EQ(saved(), expected) << toggle.name << " is saved at once";
        EXPECT_TRUE(button->property("on").toBool());
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(settings(), before) << toggle.name << " twice is where it started";
        EXPECT_FALSE(button->property("on").toBool());
    }

    // A change made elsewhere shows at once.
    store.modify([](CaptureSettings& s) { s.showKeystrokes = true; });
    EXPECT_TRUE(control("Show keystrokes")->property("on").toBool());
}

TEST_F(RecordToolbarTest, MicrophoneMenuChoosesADeviceAndRemembersIt)
{
    // Each device is an identifier and a name, and the last value is the identifier of the default
    // input. With a default present, the mark still belongs on the first row while recording is
    // off.
    inputs = {{{"usb-1", "USB Microphone"}, {"usb-2", "USB Microphone"}, {"built-in", "Built-in"}}, QStringLiteral("built-in")};
    QMenu* menu = openedMicrophoneMenu();
    EXPECT_EQ(items(*menu), (std::vector<std::string>{"✓ Don’t record microphone", "-", "USB Microphone",
                                                      "USB Microphone", "Built-in"}));
    EXPECT_FALSE(control("microphone")->property("on").toBool());

    // Two devices of one name are told apart by their identifiers.
    menu->actions()[3]->trigger();
    // The entry at index 3 is the second USB microphone, after the off row, the separator and the
    // first one, so its identifier must be usb-2.
    EXPECT_TRUE(settings().recordMicrophone);
    EXPECT_EQ(settings().microphoneDeviceID, QStringLiteral("usb-2"));
    EXPECT_EQ(saved().microphoneDeviceID, QStringLiteral("usb-2"));
    EXPECT_TRUE(control("microphone")->property("on").toBool());
    // Opened again so that the marks reflect the new choice.
    menu = openedMicrophoneMenu();
    EXPECT_EQ(items(*menu), (std::vector<std::string>{"Don’t record microphone", "-", "USB Microphone",
                                                      "✓ USB Microphone", "Built-in"}));

    item(*menu, QStringLiteral("Don’t record microphone"))->trigger();
    // Turning the microphone off clears only this flag; the device identifier stays.
    EXPECT_FALSE(settings().recordMicrophone);
    EXPECT_EQ(settings().microphoneDeviceID, QStringLiteral("usb-2")) << "the choice is kept for later";
    menu = openedMicrophoneMenu();
    EXPECT_EQ(items(*menu)[0], "✓ Don’t record microphone");

    item(*menu, QStringLiteral("Built-in"))->trigger();
    EXPECT_EQ(settings().microphoneDeviceID, QStringLiteral("built-in")) << "a later choice replaces it";
}

TEST_F(RecordToolbarTest, MicrophoneMenuMarksTheDefaultOrNothing)
{
    inputs = {{{"usb-1", "USB"}, {"built-in", "Built-in"}}, QStringLiteral("built-in")};
    // Recording is on but no device has been chosen, the one case here where the default input
    // gets the mark.
    store.modify([](CaptureSettings& s) { s.recordMicrophone = true; });
    EXPECT_EQ(items(*openedMicrophoneMenu()), (std::vector<std::string>{"Don’t record microphone", "-", "USB", "✓ Built-in"}))
        << "no stored choice: the default input";

    // With neither a choice nor a default there is no row to mark, and the off row stays unmarked
    // because recording is still on.
    inputs.defaultID.reset();
    EXPECT_EQ(items(*openedMicrophoneMenu()), (std::vector<std::string>{"Don’t record microphone", "-", "USB", "Built-in"}));

    store.modify([](CaptureSettings& s) { s.microphoneDeviceID = QStringLiteral("unplugged"); });
    EXPECT_EQ(items(*openedMicrophoneMenu()), (std::vector<std::string>{"Don’t record microphone", "-", "USB", "Built-in"}));
    EXPECT_EQ(settings().microphoneDeviceID, QStringLiteral("unplugged")) << "an absent device stays chosen";

    // No devices and no default: the off row and the separator remain.
    inputs = {};
    EXPECT_EQ(items(*openedMicrophoneMenu()), (std::vector<std::string>{"Don’t record microphone", "-"}));
}

TEST_F(RecordToolbarTest, WithoutAStoreEverySwitchIsOffAndInert)
{
    // Done before the first control() call, so the toolbar is built without a store.
    model.settings = nullptr;
    inputs = {{{"usb-1", "USB"}}, QStringLiteral("usb-1")};
    QTest::mouseClick(control("Record computer audio"), Qt::LeftButton);
    EXPECT_FALSE(control("Record computer audio")->property("on").toBool());
    QMenu* menu = openedMicrophoneMenu();
    EXPECT_EQ(items(*menu), (std::vector<std::string>{"✓ Don’t record microphone", "-", "USB"}));
    item(*menu, QStringLiteral("USB"))->trigger();
    EXPECT_FALSE(control("microphone")->property("on").toBool());
    // The fixture's own store is still at its defaults, so neither the click nor the menu choice
    // reached it by another way.
    EXPECT_EQ(settings(), CaptureSettings(CaptureSettings::defaultSaveFolder()));

    QTest::mouseClick(control("settings"), Qt::LeftButton);
    ASSERT_NE(toolbar().settingsPopover(), nullptr);
    EXPECT_EQ(toolbar().settingsPopover()->findChild<RecordingSettingsPopover*>(), nullptr) << "opens empty";
    QTest::mouseClick(control<QPushButton>("recordVideo"), Qt::LeftButton);
    EXPECT_EQ(calls, (std::vector<Call>{false})) << "recording needs no store";
}

TEST_F(RecordToolbarTest, SettingsButtonOpensThePopoverOnGeneralEveryTime)
{
    QToolButton* button = control("settings");
    EXPECT_EQ(button->toolTip(), QStringLiteral("Recording settings"));
    QTest::mouseClick(button, Qt::LeftButton);
    // A QPointer turns null when the popover is deleted, which is what the wait below looks for.
    QPointer<QWidget> popover = toolbar().settingsPopover();
    ASSERT_NE(popover, nullptr);
    auto* content = popover->findChild<RecordingSettingsPopover*>();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->size(), QSize(400, 380));
    EXPECT_EQ(content->pageSelector()->currentIndex(), 0);
    // Leaves the first page, so that finding page 0 later proves a fresh start and not just an
    // untouched selector.
    content->pageSelector()->setCurrentIndex(2);

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return popover.isNull(); })) << "a second click closes it";
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_NE(toolbar().settingsPopover(), nullptr);
    EXPECT_EQ(toolbar().settingsPopover()->findChild<RecordingSettingsPopover*>()->pageSelector()->currentIndex(), 0);
}

} // namespace
