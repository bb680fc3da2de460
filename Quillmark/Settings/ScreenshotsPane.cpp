/*
 * Fills the pane once, in the constructor, with four sections of rows that appear in the order
 * they are added. Apart from the saved areas, each control is tied to the store by a key string
 * and a pointer to a CaptureSettings member, so the pane holds no values of its own and has
 * nothing to apply later.
 */
#include "Quillmark/Settings/ScreenshotsPane.h"

#include "Localization/L10n.h"
#include "Quillmark/Selection/SavedAreasEditor.h"
#include "Quillmark/Shared/SettingsControls.h"

namespace pelmot {

ScreenshotsPane::ScreenshotsPane(SettingsStore& store, QWidget* parent)
    : Pane(parent)
{
    using namespace SettingsControls;
    // Follows the order of allCases, so a format added there joins this menu without a change
    // here.
    std::vector<MenuEntry<ImageFormat>> formats;
    for (ImageFormat format : ImageFormats::allCases)
        formats.push_back({ImageFormats::title(format), format});
    addSection({
        PrefLayout::row(L("File format"), {menu(store, "imageFormat", std::move(formats), &CaptureSettings::imageFormat)}),
        PrefLayout::row(L("HiDPI"), {checkBox(store, L("Scale HiDPI screenshots to 1x"), "scaleRetinaTo1x", &CaptureSettings::scaleRetinaTo1x)}),
        PrefLayout::row(L("Color management"), {checkBox(store, L("Convert to sRGB profile"), "convertToSRGB", &CaptureSettings::convertToSRGB)}),
        PrefLayout::row(L("Frame"), {checkBox(store, L("Add 1px border to all screenshots"), "addFrameBorder", &CaptureSettings::addFrameBorder)}),
    });

    // Each entry carries the number of seconds, not its place in the list: the second one stands
    // for 5, not 1.
    std::vector<MenuEntry<std::int64_t>> delays;
    for (std::int64_t seconds : {3, 5, 10})
        delays.push_back({secondsText(seconds), seconds});
    addSection({
        PrefLayout::row(L("Self-Timer interval"), {menu(store, "selfTimerSeconds", std::move(delays), &CaptureSettings::selfTimerSeconds)}),
        PrefLayout::row(L("Cursor"), {checkBox(store, L("Show on screenshots"), "showCursorInScreenshots", &CaptureSettings::showCursorInScreenshots),
                                      PrefLayout::note(L("This works in Fullscreen or Self-Timer modes only."))}),
    });

    // A yes-or-no setting shown as a menu: "Disabled" carries false and "Always enabled" true.
    QComboBox* crosshair = menu<bool>(store, "crosshairLines", {{L("Disabled"), false}, {L("Always enabled"), true}}, &CaptureSettings::crosshairLines);
    crosshair->setFixedWidth(250);
    addSection({
        PrefLayout::row(L("Freeze screen"), {checkBox(store, L("Freeze screen when taking a screenshot"), "freezeScreen", &CaptureSettings::freezeScreen),
                                             PrefLayout::note(L("Use this option to capture hover states, animations, or fast-moving content."))}),
        PrefLayout::row(L("Crosshair mode"), {crosshair, checkBox(store, L("Show magnifier"), "showMagnifier", &CaptureSettings::showMagnifier)}),
    });
    // The editor gets neither the store nor a key from this pane.
    addSection({PrefLayout::row(L("Saved areas"), {new SavedAreasEditor})});
}

} // namespace pelmot
