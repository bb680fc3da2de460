/*
 * Starts the wanted audio captures on a thread of their own and later hands each one, still
 * running, to the caller that asks for it. The starting thread alone fills the list of armed
 * captures until it counts down the latch, and `take` waits for that latch before it touches the
 * list, which therefore has no mutex. Capture callbacks go through a receiver to a shared count of
 * silent captures, and the starting thread waits on that count before it finishes the promise.
 */
#include "RecordingKit/ArmedSound.h"

#include <algorithm>

namespace pelmot {

SoundSettings SoundSettings::of(const RecordingOptions& options)
{
    const int channels = options.monoAudio ? 1 : 2;
    SoundSettings settings;
    if (options.systemAudio)
        settings.systemAudio =
            platform::AudioCaptureSettings{platform::AudioSource::systemOutput, std::nullopt, 48000, channels};
    if (options.microphone)
        settings.microphone = platform::AudioCaptureSettings{platform::AudioSource::microphone,
                                                             options.microphoneDeviceID, 48000, channels};
    return settings;
}

void ArmedSound::Hearing::heardOne()
{
    {
        const std::lock_guard lock(mutex);
        --unheard;
    }
    changed.notify_all();
}

ArmedSound::ArmedSound(const SoundSettings& settings, MakeAudioCapture makeAudioCapture)
    : m_settings(settings)
{
    m_heard = m_heardPromise.future();
    m_heardPromise.start();
    m_starting = std::thread([this, settings, makeAudioCapture = std::move(makeAudioCapture)] {
        // Taken before the captures start, so a slow start uses up part of the wait instead of
        // adding to it.
        const auto deadline = std::chrono::steady_clock::now() + longestWait;
        for (const auto& source : {settings.microphone, settings.systemAudio})
            if (source)
                arm(*source, makeAudioCapture);
        m_started.count_down();
        {
            std::unique_lock lock(m_hearing->mutex);
            // With no source asked for, the count is zero and the promise finishes at once.
            m_hearing->changed.wait_until(lock, deadline, [this] { return m_hearing->unheard <= 0 || m_hearing->leaving; });
        }
        m_heardPromise.finish();
    });
}

// Cuts the wait for sound short, but a capture's start already under way must return before the
// join does.
ArmedSound::~ArmedSound()
{
    {
        const std::lock_guard lock(m_hearing->mutex);
        m_hearing->leaving = true;
    }
    m_hearing->changed.notify_all();
    m_starting.join();
}

void ArmedSound::arm(const platform::AudioCaptureSettings& settings, const MakeAudioCapture& makeAudioCapture)
{
    auto receiver = std::make_shared<Receiver>();
    receiver->hearing = m_hearing;
    {
        const std::lock_guard lock(m_hearing->mutex);
        ++m_hearing->unheard;
    }
    Armed armed{settings, makeAudioCapture(), receiver};
    const auto started = armed.capture->start(
        settings,
        [receiver](const platform::AudioChunk& chunk) {
            // Held through the callback, so `take` cannot swap `onChunk` in the middle of a chunk.
            // Until `take` sets it, chunks are dropped; the first still counts as heard, and the
            // exchange keeps later ones from counting again.
            const std::lock_guard lock(receiver->mutex);
            if (!std::exchange(receiver->heard, true))
                receiver->hearing->heardOne();
            if (receiver->onChunk)
                receiver->onChunk(chunk);
        },
        [receiver](const QString& reason) {
            const std::lock_guard lock(receiver->mutex);
            receiver->failed = true;
            if (!std::exchange(receiver->heard, true))
                receiver->hearing->heardOne();
            if (receiver->onFailure)
                receiver->onFailure(reason);
        });
    // One that does not start is started again by the recorder, which tells why.
    if (!started) {
        receiver->hearing->heardOne();
        return;
    }
    m_armed.push_back(std::move(armed));
}

std::unique_ptr<platform::AudioCapture> ArmedSound::take(const platform::AudioCaptureSettings& settings,
                                                         std::function<void(const platform::AudioChunk&)> onChunk,
                                                         std::function<void(const QString&)> onFailure)
{
    m_started.wait();
    // The whole settings must match: another microphone or channel count finds nothing.
    const auto it = std::ranges::find_if(m_armed, [&settings](const Armed& armed) { return armed.settings == settings; });
    if (it == m_armed.end())
        return nullptr;
    {
        // Checking and installing under one lock leaves no gap: a failure is either seen here or
        // reaches the new `onFailure`.
        const std::lock_guard lock(it->receiver->mutex);
        if (it->receiver->failed)
            return nullptr;
        it->receiver->onChunk = std::move(onChunk);
        it->receiver->onFailure = std::move(onFailure);
    }
    std::unique_ptr<platform::AudioCapture> capture = std::move(it->capture);
    m_armed.erase(it);
    return capture;
}

} // namespace pelmot
