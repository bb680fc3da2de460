#include "Quillmark/Settings/CloudPane.h"

#include "Localization/L10n.h"
#include "Quillmark/Settings/SettingsControls.h"

namespace pelmot {

CloudPane::CloudPane(SettingsStore& store, CloudStore& /*cloud*/, QWidget* parent)
    : Pane(parent)
{
    using namespace SettingsControls;
    QComboBox* quality = menu(store, "cloudQuality", optionEntries<CloudQuality>(), &CaptureSettings::cloudQuality);
    quality->setFixedWidth(230);
    QComboBox* link = menu<bool>(store, "cloudCopyDirectLink", {{L("Pelmot Cloud link"), false}, {L("Direct file link"), true}},
                                 &CaptureSettings::cloudCopyDirectLink);
    link->setFixedWidth(230);
    addSection({
        PrefLayout::row(L("Screenshot quality"),
                        {quality, PrefLayout::note(L("The \"Optimized for sharing\" option offers perfect balance between quality and loading time."))}),
        PrefLayout::row(L("Copy to clipboard"), {link, checkBox(store, L("Copy link when upload finishes"), "cloudCopyLink", &CaptureSettings::cloudCopyLink)}),
        PrefLayout::row(L("Menu Bar"), {checkBox(store, L("Show recently uploaded media"), "cloudShowRecentUploads", &CaptureSettings::cloudShowRecentUploads)}),
        PrefLayout::row(L("Upload"), {checkBox(store, L("Ask for name & show advanced options"), "cloudAskForOptions", &CaptureSettings::cloudAskForOptions),
                                      PrefLayout::note(L("Set name, tags, access and self-destruct time for every upload."))}),
    });
}

} // namespace pelmot
