#pragma once

// Internal to RecordingKit.

#include "RecordingKit/SamplePump.h"

#include <atomic>
#include <functional>
#include <vector>

namespace pelmot {

class MediaFileWriter;

// A block of interleaved float sound, the payload of a sound sample.
struct SoundBlock {
    std::vector<float> samples;
    int frames = 0;
};

// One track of a MediaFileWriter as a pump's input. A picture sample carries a QImage, a packet
// sample an AVPacket of a copied track, a sound sample a SoundBlock; each stamped with its time in
// the file.
class WriterTrackInput final : public SampleInput {
public:
    enum class Kind { pictures, packets, sound };

    // `soundInput` names the writer's sound track for `Kind::sound`.
    WriterTrackInput(MediaFileWriter& writer, Kind kind, int soundInput = 0);

    bool isReadyForMoreMediaData() const override;
    bool append(const MediaSample& sample) override;
    void markAsFinished() override;
    bool writerFailed() const override;
    void requestMediaDataWhenReady(SerialExecutor& executor, std::function<void()> block) override;

    // The writer has room again or has failed (MediaFileWriter::setOnRoom): asks the pump for more,
    // unless it was asked already and has not begun. Any thread.
    void roomFreed();

private:
    MediaFileWriter& m_writer;
    Kind m_kind;
    int m_soundInput;
    // Set once, before the first call of `roomFreed` can reach them.
    std::atomic<SerialExecutor*> m_executor{nullptr};
    std::function<void()> m_block;
    std::atomic<bool> m_asked{false};
    std::atomic<bool> m_finished{false};
};

} // namespace pelmot
