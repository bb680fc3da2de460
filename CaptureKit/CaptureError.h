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
    // The alert's title, through L(); empty for the capture workflows' own.
    QString title;

    CaptureError() = default;
    explicit CaptureError(QString message, Kind kind = Kind::general)
        : message(std::move(message))
        , kind(kind)
    {
    }
    CaptureError titled(QString alertTitle) const
    {
        CaptureError result = *this;
        result.title = std::move(alertTitle);
        return result;
    }
    bool operator==(const CaptureError&) const = default;
};

} // namespace pelmot
