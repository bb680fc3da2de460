#pragma once

#include "Platform/AudioCapture.h"

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <optional>

namespace pelmot::test {

// A sound server of the test's own, with a null output, a microphone that hears nothing and one that
// hears a steady tone, as a desktop without sound hardware has them, for as long as it lives: tests beside this one play
// their sounds into the shared sink, and a sound mixed into a recorded tone reads as a fault of the
// recording. As a desktop's, it moves a capture whose input goes away to the input it falls back to.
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

    // An input that hears a steady tone of 440 Hz.
    static constexpr const char* toneInput = "test_tone_mic";

    // An input plugged in as a microphone is, which hears what is played into its own output.
    struct Input {
        QString name;
        // The output whose sound the input hears.
        QString voice;
        QString module;
        // Takes the input away, as pulling out its plug does; whether the server let it go.
        bool unplug() const;
    };
    // None when the server took no new input.
    std::optional<Input> plugInput(const QString& name) const;
    // The name of an input the server had and has lost, as a microphone unplugged after it was
    // chosen; empty when it could not be added and taken away.
    QString unpluggedInput() const;
    // Makes the output's monitor the input the server falls back to, as on a computer without a
    // microphone of its own; whether the server took it.
    bool fallBackToTheOutput() const;

    // How many streams other programs play into the server, those the server plays itself left out.
    static int programsPlaying();

    // Ends the server at once, as a crash does, and brings it back where it was, without what
    // was plugged in since; whether it came back.
    void kill();
    bool startAgain();

private:
    bool launch();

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
