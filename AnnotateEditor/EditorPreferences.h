#pragma once

#include "AnnotateEditor/AnnotationStyle.h"
#include "AnnotateEditor/EditorTool.h"

namespace pelmot::platform {
class Defaults;
}

namespace pelmot {

// The last tool and style the user chose, kept in the user defaults so that every new editor
// window opens the way the last one was left. Nothing is cached: windows open at once share the
// store, and each read goes to it.
class EditorPreferences {
public:
    static constexpr auto toolKey = "markupLastToolIndex";
    static constexpr auto colorKey = "markupLastColor";
    static constexpr auto widthKey = "markupLastWidth";
    static constexpr auto textSizeKey = "annotateLastTextSize";
    static constexpr auto arrowStyleKey = "annotateLastArrowStyle";
    static constexpr auto textStyleKey = "annotateLastTextStyle";
    static constexpr auto spotlightShapeKey = "annotateLastSpotlightShape";
    static constexpr auto counterStyleKey = "annotateLastCounterStyle";
    static constexpr auto highlighterShapeKey = "annotateLastHighlighterShape";
    static constexpr auto obscureStyleKey = "annotateLastObscureStyle";

    explicit EditorPreferences(platform::Defaults& defaults) : m_defaults(&defaults) {}

    platform::Defaults& defaults() const { return *m_defaults; }

    // The arrow unless a tool's raw value is stored.
    EditorTool tool() const;
    void setTool(EditorTool tool) const;
    // Every field falls back on its own when its stored value is missing or unusable.
    AnnotationStyle style() const;
    // Writes all nine style keys, whichever field changed.
    void setStyle(const AnnotationStyle& style) const;

private:
    platform::Defaults* m_defaults;
};

} // namespace pelmot
