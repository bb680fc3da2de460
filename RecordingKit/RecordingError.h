#pragma once

#include <QString>

#include <optional>

namespace pelmot {

// The one error of the recording engine: a user-facing message, already looked up.
struct RecordingError {
    QString message;
    // Where what was recorded before the failure is kept, playable, when it is.
    std::optional<QString> keptFile;

    explicit RecordingError(QString text) : message(std::move(text)) {}
    const QString& errorDescription() const { return message; }
    bool operator==(const RecordingError&) const = default;
};

} // namespace pelmot
