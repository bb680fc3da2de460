#pragma once

#include "CaptureKit/CaptureError.h"
#include "Platform/Geometry.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <expected>
#include <optional>
#include <vector>

namespace pelmot {

// Reads the text in a captured image on the device, in helper processes of this program, so that
// the engine and its models never stay in the caller's. Keeps no state that callers see: calls may
// overlap, and loaded recognition models are reused between calls.
namespace TextRecognizer {

// Recognises off the calling thread and resumes the caller with the lines of text in reading
// order, joined by "\n" when `keepLineBreaks` is on and by single spaces otherwise; no text is the
// empty text, not a failure. `languages` lists recognition language identifiers such as "en-US"
// or "uk-UA", most preferred first; none lets the recogniser consider every language it has, and
// an empty list leaves it at its default language, English.
QCoro::Task<std::expected<QString, CaptureError>> recognize(QImage image, bool keepLineBreaks,
                                                           std::optional<QStringList> languages);

// Loads the models for `languages` (as for `recognize`) off the calling thread, for a recognition
// that is about to be asked for; nothing waits for it, and a failure is left to that recognition.
void prepare(std::optional<QStringList> languages);

// The same work on the calling thread, for callers that already run in the background.
std::expected<QString, CaptureError> recognizeBlocking(const QImage& image, bool keepLineBreaks,
                                                       const std::optional<QStringList>& languages);

// One line as the engine read it, in image pixels with the origin at the top-left and y down.
struct RecognizedLine {
    // The line's words joined by single spaces.
    QString text;
    Rect box;
    // One box per UTF-16 position of `text`; the spaces between words have null boxes.
    std::vector<Rect> characterBoxes;

    bool operator==(const RecognizedLine&) const = default;
};

// Every line of the image in reading order with where its characters lie, on the calling thread;
// `languages` as for `recognize`. No text is no lines, not a failure.
std::expected<std::vector<RecognizedLine>, CaptureError>
recognizeLineBoxesBlocking(const QImage& image, const std::optional<QStringList>& languages);

// Loaded models are kept for the next call and let go, with the helper process that holds them,
// once no call has come for a while; this sets how long.
void setIdleEngineLifetime(std::chrono::milliseconds lifetime);

// Whether loaded models are waiting for the next call.
bool holdsLoadedModels();

// The language identifiers whose recognition data is installed, for the settings' language menu.
QStringList supportedRecognitionLanguages();

} // namespace TextRecognizer

} // namespace pelmot
