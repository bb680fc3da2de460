/*
 * Samples a video at evenly spaced moments and writes the picture shown at each one as a GIF
 * frame. The public entry points differ in range, wording, progress and stopping, and share one
 * writer. That writer first fixes the sample times and their delays, then decodes forward and
 * gives each sample the latest picture not later than it. Frames go to a claimed scratch file
 * beside the destination, which must be finished before it is moved into place. A failure after
 * the scratch file exists removes it and leaves the destination alone.
 */
#include "RecordingKit/GIFExporter.h"

#include "CaptureKit/GIFEncoder.h"
#include "Localization/L10n.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileClaims.h"
#include "RecordingKit/FileReplacement.h"
#include "RecordingKit/MediaInput.h"
#include "RecordingKit/PictureDecoder.h"
#include "RecordingKit/PictureTurn.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace pelmot {

using namespace media;

namespace {

// At 50 a sample lasts 2 hundredths of a second, the shortest delay frameDelays gives. Denser
// samples would each be raised to 2 and the GIF would run longer than the clip.
constexpr double maxFrameRate = 50;

// Pictures as players show them: turned by the track's matrix, then narrowed.
class FrameShaper {
public:
    FrameShaper(const AVStream* stream, double maxWidth)
        : m_turn{MediaInput::clockwiseRotation(stream)}
    {
        const bool turned = m_turn.sideways();
        const double storedWidth = stream->codecpar->width;
        const double storedHeight = stream->codecpar->height;
        const double width = turned ? storedHeight : storedWidth;
        const double height = turned ? storedWidth : storedHeight;
        QSize shown{int(width), int(height)};
        if (maxWidth > 0 && width > maxWidth)
            shown = QSize(int(maxWidth), std::max(1, int(std::lround(height * maxWidth / width))));
        // The decoder scales before the turn, so the size is kept in the stored orientation. A
        // 1920×1080 track turned sideways is shown as 1080×1920; narrowed to 640 that is 640×1138,
        // so 1138×640 is asked of the decoder.
        m_stored = turned ? shown.transposed() : shown;
    }

    QImage shape(PictureDecoder& decoder, const AVFrame& frame) const
    {
        return m_turn.applied(decoder.image(frame, m_stored));
    }

private:
    PictureTurn m_turn;
    QSize m_stored;
};

} // namespace

std::vector<double> GIFExporter::sampleTimes(double start, double end, double step)
{
    // Written as negations so that NaN, which fails every comparison, also gives no times.
    if (!(end > start) || !(step > 0))
        return {};
    // The small subtraction keeps a quotient a hair above 10 from giving an eleventh sample at the
    // very end. One second in steps of 0.4 gives 2.5, so three samples: 0, 0.4 and 0.8.
    const auto count = std::max<int64_t>(1, int64_t(std::ceil((end - start) / step - 0.000000001)));
    std::vector<double> times;
    times.reserve(std::size_t(count));
    for (int64_t i = 0; i < count; ++i)
        times.push_back(start + double(i) * step);
    return times;
}

std::vector<double> GIFExporter::frameDelays(const std::vector<double>& times, double end)
{
    if (times.empty())
        return {};
    std::vector<double> bounds = times;
    bounds.push_back(std::max(end, times.back() + 0.02));
    std::vector<double> delays;
    delays.reserve(times.size());
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        // Rounding the bounds, not the differences, keeps errors from adding up. At 30 fps the
        // bounds 0, 3.33, 6.67 and 10 become 0, 3, 7 and 10, so the delays are 3, 4 and 3
        // hundredths.
        const double from = std::round((bounds[i] - times.front()) * 100);
        const double to = std::round((bounds[i + 1] - times.front()) * 100);
        delays.push_back(std::max(2.0, to - from) / 100);
    }
    return delays;
}

namespace {

// How a failure is told: the editor exports a video, the recording flow converts a recording.
struct Wording {
    QString empty;
    QString cannotCreate;
    // With the reason when one is known (empty otherwise), in the interface language.
    QString (*cannotConvert)(const QString& reason);
};

Wording videoWording(const QString& destination)
{
    // The lambda must capture nothing, because cannotConvert is a plain function pointer.
    return {L("The video is empty."), L("Can’t create %@.", QFileInfo(destination).fileName()),
            [](const QString& reason) {
                return reason.isEmpty() ? L("Can’t convert the video to GIF.") : L("Can’t convert the video to GIF: %@.", reason);
            }};
}

Wording recordingWording()
{
    return {L("The recording is empty."), L("Can’t create GIF encoder."), [](const QString& reason) {
                return reason.isEmpty() ? L("Can’t convert the recording to GIF.")
                                        : L("Can’t convert the recording to GIF: %@.", reason);
            }};
}

// `lastFrameEnd` past the sampled part's end lengthens the last frame to it.
std::expected<void, RecordingError> writeGIF(const QString& video, const QString& destination, double fps,
                                             double maxWidth, std::optional<MediaTimeRange> timeRange,
                                             double lastFrameEnd, const std::function<void(double)>& progress,
                                             const Wording& wording, const std::stop_token& stop = {})
{
    auto input = MediaInput::open(video);
    if (!input)
        return std::unexpected(RecordingError(input.error()));
    // A file that does not tell its duration counts as 0 seconds long and is refused below as
    // empty.
    const double duration = input->durationSeconds().value_or(0);
    double start = 0;
    double end = duration;
    if (timeRange) {
        start = std::max(0.0, timeRange->start);
        end = std::min(duration, timeRange->end());
    }
    const AVStream* stream = input->firstVideoStream();
    if (!std::isfinite(start) || !std::isfinite(end) || !(end > start) || !stream)
        return std::unexpected(RecordingError(wording.empty));

    // A rate of 1 or less, or NaN, falls back to one picture a second.
    const double step = fps > 1 ? 1 / std::min(fps, maxFrameRate) : 1;
    const std::vector<double> times = GIFExporter::sampleTimes(start, end, step);
    // Only the last delay can grow here. With 4.2 s of file, 6 s recorded and 10 fps, the last
    // sample at 4.1 s stays for 1.9 s.
    const std::vector<double> delays = GIFExporter::frameDelays(times, std::max(end, lastFrameEnd));
    const double tolerance = step / 2;

    const QString scratch = hiddenPathBeside(destination, QStringLiteral("gif"));
    auto encoder = GIFEncoder::create(scratch);
    if (!encoder)
        return std::unexpected(RecordingError(wording.cannotCreate));
    platform::markBeingWritten(encoder->handle());
    using Intent = platform::FileClaims::Intent;
    const QString claim = platform::FileClaims::record(encoder->handle(), scratch,
                                                       Intent{Intent::Role::scratch, destination, video});
    // Runs on every return from here on, after the scratch file has been removed or renamed, so
    // the file stays claimed for as long as it exists.
    const auto released = qScopeGuard([&claim] { platform::FileClaims::release(claim); });
    const auto fail = [&](const QString& reason = {}) -> std::expected<void, RecordingError> {
        encoder->finish();
        QFile::remove(scratch);
        return std::unexpected(RecordingError(wording.cannotConvert(reason)));
    };
    auto decoder = PictureDecoder::open(stream);
    if (!decoder)
        return fail();
    const FrameShaper shaper(stream, maxWidth);

    std::size_t next = 0;
    std::size_t written = 0;
    FramePointer previous;
    const auto addSample = [&](const AVFrame& frame) {
        if (stop.stop_requested())
            return false;
        const QImage picture = shaper.shape(*decoder, frame);
        // Delays go by frames written. `written` never passes `next`, so the index stays in range.
        if (picture.isNull() || !encoder->addFrame(picture, delays[written]))
            return false;
        ++written;
        // The share reaches 1 before the file is finished and moved, so 1 does not yet mean
        // success.
        if (progress)
            progress(double(written) / double(times.size()));
        return true;
    };
    // Each sample time gets the picture shown at that moment; one due a little later will do
    // when nothing was shown yet, as before a video's first picture.
    const auto take = [&](const AVFrame& frame, double time) {
        // A sample at this frame's own time waits for the next call, when this frame is
        // `previous`. With frames at 0 and 0.1, samples at 0, 0.04 and 0.08 are all written from
        // the first frame once the second arrives.
        while (next < times.size() && times[next] < time - 1e-6) {
            if (previous) {
                if (!addSample(*previous))
                    return false;
            } else if (time - times[next] <= tolerance && !addSample(frame)) {
                // A sample too far ahead of the first picture is passed over without a frame;
                // `written` then stays short and the export ends as failed.
                return false;
            }
            ++next;
        }
        // Takes a reference of its own, since the picture is needed after the decoder has moved
        // on.
        previous.reset(av_frame_clone(&frame));
        // False means no samples are left or, above, that a frame failed; the count check after
        // decoding tells these apart.
        return next < times.size();
    };

    if (!decoder->decodeFrom(*input, start, take))
        return fail();
    // The last picture lasts to the end of the range.
    for (; previous && next < times.size(); ++next)
        if (!addSample(*previous))
            break;
    // A write that failed says why; a stop request or an unreadable picture has nothing to add.
    if (written != times.size() || !encoder->finish())
        return fail(encoder->writeError() != 0 ? describe(AVERROR(encoder->writeError())) : QString());
    if (auto replaced = replaceFile(scratch, destination); !replaced)
        return fail(replaced.error());
    return {};
}

} // namespace

std::expected<void, RecordingError> GIFExporter::exportVideo(const QString& video, const QString& destination,
                                                             double fps, double maxWidth,
                                                             std::optional<MediaTimeRange> timeRange,
                                                             const std::function<void(double)>& progress)
{
    // The 0 never exceeds the range's end, so the last frame ends with the range.
    return writeGIF(video, destination, fps, maxWidth, timeRange, 0, progress, videoWording(destination));
}

std::expected<void, RecordingError> GIFExporter::convert(const QString& video, const QString& destination, double fps,
                                                         double maxWidth, std::optional<double> recordedDuration,
                                                         std::stop_token stop)
{
    return writeGIF(video, destination, fps, maxWidth, std::nullopt, recordedDuration.value_or(0), {}, recordingWording(),
                    stop);
}

} // namespace pelmot
