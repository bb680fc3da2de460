/*
 * Lets a pump feed one track of a shared file writer, casting each sample's untyped payload by the
 * track's kind, so reader and kind must match. The pump leaves a block and an executor here, and
 * each notice of room queues that block at most once until it begins.
 */
#include "RecordingKit/WriterTrackInput.h"

#include "RecordingKit/MediaFileWriter.h"

#include <QImage>

extern "C" {
#include <libavcodec/packet.h>
}

namespace pelmot {

WriterTrackInput::WriterTrackInput(MediaFileWriter& writer, Kind kind, int soundInput)
    : m_writer(writer), m_kind(kind), m_soundInput(soundInput)
{
}

bool WriterTrackInput::isReadyForMoreMediaData() const
{
    return m_kind == Kind::sound ? m_writer.isAudioReady(m_soundInput) : m_writer.isVideoReady();
}

bool WriterTrackInput::append(const MediaSample& sample)
{
    switch (m_kind) {
    case Kind::pictures:
        return m_writer.appendFrame(*static_cast<const QImage*>(sample.payload.get()), sample.presentationTime);
    case Kind::packets:
        return m_writer.appendVideoPacket(static_cast<const AVPacket*>(sample.payload.get()));
    case Kind::sound: {
        const auto& block = *static_cast<const SoundBlock*>(sample.payload.get());
        return m_writer.appendAudio(m_soundInput, block.samples.data(), block.frames, sample.presentationTime);
    }
    }
    return false;
}

// The writer's tracks all end together when the file is finished; until then a finished track
// only stops asking.
void WriterTrackInput::markAsFinished() { m_finished = true; }

bool WriterTrackInput::writerFailed() const { return m_writer.status() != MediaFileWriter::Status::writing; }

void WriterTrackInput::requestMediaDataWhenReady(SerialExecutor& executor, std::function<void()> block)
{
    m_block = std::move(block);
    // Published after the block, so a thread that sees the executor also finds the block set.
    m_executor = &executor;
    // Asks at once, as the writer may have room already.
    roomFreed();
}

void WriterTrackInput::roomFreed()
{
    SerialExecutor* executor = m_executor;
    if (!executor || m_finished || m_asked.exchange(true))
        return;
    executor->async([this] {
        // Cleared before the block runs, so room freed meanwhile queues another round instead of
        // being lost.
        m_asked = false;
        m_block();
    });
}

} // namespace pelmot
