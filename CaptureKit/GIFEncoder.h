#pragma once

#include "CaptureKit/CaptureError.h"

#include <QFile>
#include <QImage>
#include <QString>

#include <expected>
#include <memory>
#include <vector>

namespace pelmot {

// Writes looping animated GIF files one frame at a time, each frame with a palette of its own
// chosen from its colours, so memory stays at one frame however long the animation.
class GIFEncoder {
public:
    // Creates (or truncates) the file, owner-only in the application's own folders and under the
    // umask elsewhere (platform::newFileMode); the animation repeats for ever.
    static std::expected<GIFEncoder, CaptureError> create(const QString& path);
    // Every frame lasting `delay` seconds; nothing is created when there are no frames.
    static std::expected<void, CaptureError> write(const std::vector<QImage>& frames, double delay,
                                                   const QString& path);
    // How long each sample lasts: until the next one, the last until `total` but at least 0.02 s.
    static std::vector<double> frameDelays(const std::vector<double>& times, double total);

    GIFEncoder(GIFEncoder&&) noexcept;
    GIFEncoder& operator=(GIFEncoder&&) noexcept;
    ~GIFEncoder();

    // `delay` is kept in whole centiseconds, the format's unit. The first frame sets the canvas;
    // later frames of another size are scaled to it. False once writing failed.
    bool addFrame(const QImage& frame, double delay);
    // Ends the file; false when any write failed.
    bool finish();
    // The system's error number for the write that failed, when it gave one; 0 otherwise. The
    // file's own error text is in the system's language, not the interface's.
    int writeError() const { return m_writeError; }
    // The open file, for whoever has to mark or claim it.
    int handle() const;

private:
    explicit GIFEncoder(std::unique_ptr<QFile> file);
    // Notes a write's outcome, keeping the error number of the first that failed.
    void noteWrite(bool written);
    std::unique_ptr<QFile> m_file;
    QSize m_canvas;
    bool m_failed = false;
    int m_writeError = 0;
};

} // namespace pelmot
