#pragma once

#include "CaptureKit/TextRecognizer.h"

#include <QByteArray>
#include <QImage>
#include <QStringList>

#include <optional>
#include <vector>

namespace pelmot {

// What the recognition helper process is asked and what it answers, as bytes for its connection.

enum class RecognitionTask : quint8 {
    // The lines of one block of text, without their boxes.
    readText,
    // Every line with where its characters lie, the image's columns found first.
    readLineBoxes,
    // The engine's codes of the languages whose data is installed.
    listLanguages,
};

struct RecognitionRequest {
    RecognitionTask task = RecognitionTask::readText;
    // In the engine's form, "eng+ukr".
    QByteArray engineLanguages;
    QImage image;
};

enum class RecognitionOutcome : quint8 { recognized, unavailable, failed };

struct RecognitionReply {
    RecognitionOutcome outcome = RecognitionOutcome::failed;
    std::vector<TextRecognizer::RecognizedLine> lines;
    QStringList installedLanguages;
};

namespace RecognitionMessages {
// Longest message either side sends: a picture too large to be a QImage is never asked for.
constexpr qint64 maxLength = qint64(1) << 31;

QByteArray encode(const RecognitionRequest& request);
std::optional<RecognitionRequest> decodeRequest(const QByteArray& message);
QByteArray encode(const RecognitionReply& reply);
std::optional<RecognitionReply> decodeReply(const QByteArray& message);
} // namespace RecognitionMessages

} // namespace pelmot
