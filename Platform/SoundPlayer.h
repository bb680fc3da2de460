#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace pelmot::platform {

// A sound to play: an event of the desktop's sound theme, or WAVE bytes made by the application
// (then `name` only identifies it to the audio server's cache).
struct SoundSource {
    QString name;
    QByteArray waveData;
    bool operator==(const SoundSource&) const = default;
};

// Short event sounds. The audio system decides where they go; without an audio device every
// operation quietly does nothing. Sounds play asynchronously: no call waits for a sound to end.
class SoundPlayer {
public:
    using Channel = std::uint32_t;

    // Carried by every sound we play, also when the audio server plays it from its cache for us,
    // so that a recording of the computer's sound can leave it out.
    static constexpr const char* applicationId = "ua.pelmot.app";

    virtual ~SoundPlayer() = default;

    // The file of a sound theme event, looked up in the freedesktop theme of the XDG data folders;
    // empty when the theme has no such sound.
    virtual QString themeSoundPath(const QString& eventName) const;
    // Starts the sound on `channel`; whatever that channel is playing at the moment keeps going
    // until `stop` is called.
    virtual void play(Channel channel, const SoundSource& source) = 0;
    virtual bool isPlaying(Channel channel) = 0;
    virtual void stop(Channel channel) = 0;
    // Loads the sound into the audio server without playing it, so that its first play starts
    // without delay.
    virtual void preload(const SoundSource& source) = 0;

    // The libcanberra player when the audio system can be opened, otherwise a silent one.
    static std::unique_ptr<SoundPlayer> create();
};

} // namespace pelmot::platform
