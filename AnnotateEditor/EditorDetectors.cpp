/*
 * Fills the table of detector functions from the text recognizer and the face detector. The two
 * coroutines await a detector and cut its result down to what the table promises, while the two
 * rectangle functions are passed on as they are.
 */
#include "AnnotateEditor/EditorDetectors.h"

#include "AnnotateEditor/FaceDetector.h"
#include "AnnotateEditor/TextRecognizer.h"

namespace pelmot {

namespace {
QCoro::Task<std::expected<TextFindings, QString>> recognizeText(QImage image)
{
    auto analysis = TextRecognizer::analyze(std::move(image));
    const auto recognized = co_await std::move(analysis);
    // Only the message of the error is passed on, as a failure, so it stays distinct from a
    // success with empty lists.
    if (!recognized)
        co_return std::unexpected(recognized.error().message);
    TextFindings findings{.lines = recognized->lines, .sensitive = {}};
    // Just the rectangle of each sensitive find is kept.
    for (const SensitiveRect& found : recognized->sensitive)
        findings.sensitive.push_back(found.rect);
    co_return findings;
}

QCoro::Task<std::expected<std::vector<Rect>, QString>> findFaces(QImage image)
{
    auto detection = FaceDetector::faces(std::move(image));
    auto found = co_await std::move(detection);
    if (!found)
        co_return std::unexpected(found.error().message);
    co_return std::move(*found);
}
} // namespace

EditorDetectors EditorDetectors::standard()
{
    return {
        .analyzeText = recognizeText,
        .faces = findFaces,
        .highlightRects = TextRecognizer::highlightRects,
        .redactions = TextRecognizer::redactions,
    };
}

} // namespace pelmot
