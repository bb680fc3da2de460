/*
 * Fills the annotation page in its constructor, with the drawing switches in one section and the
 * editor window's in another. The page keeps no state: each box works on the defaults object
 * passed in, under a key taken from AnnotateOptions. Those constants are what ties a switch to its
 * setting, so a key should be changed there and not spelled out here.
 */
#include "Quillmark/Settings/AnnotatePane.h"

#include "AnnotateEditor/AnnotateOptions.h"
#include "Localization/L10n.h"
#include "Quillmark/Shared/SettingsControls.h"

namespace pelmot {

AnnotatePane::AnnotatePane(platform::Defaults& defaults, QWidget* parent)
    : Pane(parent)
{
    using SettingsControls::defaultsCheckBox;
    addSection({
        PrefLayout::row(L("Arrow tool"), {defaultsCheckBox(defaults, L("Inverse arrow direction"), AnnotateOptions::inverseArrowKey, false),
                                          PrefLayout::note(L("Press Alt when drawing to invert the behavior."))}),
        PrefLayout::row(L("Pencil tool"), {defaultsCheckBox(defaults, L("Smooth drawing"), AnnotateOptions::smoothDrawingKey, true)}),
        PrefLayout::row(L("Shadow"), {defaultsCheckBox(defaults, L("Draw shadow on objects"), AnnotateOptions::objectShadowKey, false)}),
    });
    addSection({
        PrefLayout::row(L("Window"), {defaultsCheckBox(defaults, L("Always on top"), AnnotateOptions::alwaysOnTopKey, false),
                                      PrefLayout::note(L("Applies to editor windows opened after the change."))}),
    });
}

} // namespace pelmot
