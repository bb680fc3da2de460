#pragma once

#include <QString>

namespace pelmot {

// The one error of the capture layer. The message has already been through L().
struct CaptureError {
    // What went wrong, so that callers decide from the kind and never from the wording: only a
    // refused screen capture offers the privacy settings.
    enum class Kind { general, screenCaptureNotPermitted };

    QString message;
    Kind kind = Kind::general;

    CaptureError() = default;
    explicit CaptureError(QString message, Kind kind = Kind::general)
        : message(std::move(message))
        , kind(kind)
    {
    }
    bool operator==(const CaptureError&) const = default;
};

} // namespace pelmot
