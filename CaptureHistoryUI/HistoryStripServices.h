#pragma once

#include "CaptureHistory/CaptureMedia.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QSizeF>
#include <QUrl>

#include <functional>
#include <optional>

namespace pelmot {

// What the history views need from the application above them: previews, the clipboard and the
// cloud's idea of a trustworthy share link. The application fills these; the defaults do nothing.
struct HistoryStripServices {
    // A preview of the file fitted into the size, made off the main thread; nothing when the file
    // is no picture.
    std::function<QCoro::Task<std::optional<QImage>>(QUrl, QSizeF)> thumbnail =
        [](QUrl, QSizeF) -> QCoro::Task<std::optional<QImage>> { co_return std::nullopt; };
    std::function<void(const CaptureMedia&)> copy = [](const CaptureMedia&) {};
    // Whether a link points at one of the cloud's own share hosts.
    std::function<bool(const QUrl&)> isShareHost = [](const QUrl&) { return false; };
    // Opens a file or link in its default application.
    std::function<void(const QUrl&)> open = &openWithDesktop;
    // Shows a file selected in the file manager.
    std::function<void(const QUrl&)> reveal = &revealInFileManager;

    // Only an https link on a share host opens: anything else in a record could send the browser
    // wherever the history file says.
    bool canOpenLink(const QUrl& link) const;

    static void openWithDesktop(const QUrl& url);
    static void revealInFileManager(const QUrl& url);
};

} // namespace pelmot
