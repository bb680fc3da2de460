#pragma once

#include <QString>

namespace pelmot {

// The one error of the recording engine: a user-facing message, already looked up.
struct RecordingError {
    QString message;

    explicit RecordingError(QString text) : message(std::move(text)) {}
    const QString& errorDescription() const { return message; }
    bool operator==(const RecordingError&) const = default;
};

} // namespace pelmot
