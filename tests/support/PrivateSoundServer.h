#pragma once

#include "Platform/AudioCapture.h"

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <optional>

namespace pelmot::test {

// A sound server of the test's own, with a null output and a microphone that plays nothing, as a
// desktop without sound hardware has them, for as long as it lives: tests beside this one play
// their sounds into the shared sink, and a sound mixed into a recorded tone reads as a fault of the
// recording.
//
// Unlike a device's sink, a null sink nobody listens to renders two seconds ahead and then sleeps
// through a new listener's asking for short blocks: what is played meanwhile is heard, and
// recorded, only when it wakes, up to two seconds late. Its sink is listened to in short blocks
// from the start, as the shared one is by the tests beside this one, and ready once heard; unless
// the test is about that sleep, and asks for a sink nobody listens to.
class PrivateSoundServer {
public:
    enum class Sink { listened, unlistened };

    explicit PrivateSoundServer(Sink sink = Sink::listened);
    ~PrivateSoundServer();

    bool ready() const { return m_ready; }

    // The name of an input the server had and has lost, as a microphone unplugged after it was
    // chosen; empty when it could not be added and taken away.
    QString unpluggedInput() const;

private:
    QByteArray m_previous;
    QTemporaryDir m_folder;
    QProcess m_server;
    bool m_ready = false;
    std::unique_ptr<platform::AudioCapture> m_listener = platform::AudioCapture::create();
    std::atomic<bool> m_heard{false};
};

// For as long as it lives, the sound clients of this process look for a server where there is none,
// as on a desktop without one.
class AbsentSoundServer {
public:
    AbsentSoundServer();
    ~AbsentSoundServer();
    AbsentSoundServer(const AbsentSoundServer&) = delete;
    AbsentSoundServer& operator=(const AbsentSoundServer&) = delete;

private:
    std::optional<QByteArray> m_previous;
};

} // namespace pelmot::test
