#include "AnnotateEditor/EditorDetectors.h"

namespace pelmot {

EditorDetectors EditorDetectors::standard()
{
    return {
        .analyzeText = [](QImage) -> QCoro::Task<TextFindings> { co_return TextFindings{}; },
        .faces = [](QImage) -> QCoro::Task<std::vector<Rect>> { co_return std::vector<Rect>{}; },
        .highlightRects = [](const Rect&, const std::vector<Rect>&, double) -> std::optional<std::vector<Rect>> {
            return std::nullopt;
        },
        .redactions = [](const Rect&, const std::vector<Rect>&, double) { return std::vector<Rect>{}; },
    };
}

} // namespace pelmot
