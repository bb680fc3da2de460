#pragma once

#include "Platform/SoundPlayer.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace pelmot {

// The application's short sound effects. All but the upload chime come from the desktop's sound
// theme; the chime is synthesised in memory.
namespace Sounds {

enum class Event { shutter, copy, startRecording, stopRecording, tick, text, uploaded };
inline constexpr std::array<Event, 7> allEvents{Event::shutter,       Event::copy, Event::startRecording,
                                                Event::stopRecording, Event::tick, Event::text,
                                                Event::uploaded};

// The user's sound setting, read on every play.
inline std::atomic<bool> enabled{true};

// Restarts the event's sound when it is still playing; nothing when sounds are off or the event
// has no sound.
void play(Event event);
// Loads every sound into the audio server without a sound being heard.
void preload();

} // namespace Sounds

// The table of sounds behind `Sounds`, built on first use and kept. The process has one, on the
// platform's player; tests make their own on a player of theirs.
class SoundBank {
public:
    explicit SoundBank(std::unique_ptr<platform::SoundPlayer> player);

    static SoundBank& shared();

    void play(Sounds::Event event);
    void preload();

    // The sound of an event, nothing when the theme has none; builds the table when needed.
    std::optional<platform::SoundSource> source(Sounds::Event event);
    bool isLoaded() const { return m_loaded.load(); }

private:
    void load();

    std::unique_ptr<platform::SoundPlayer> m_player;
    std::once_flag m_loadOnce;
    std::atomic<bool> m_loaded{false};
    std::array<std::optional<platform::SoundSource>, Sounds::allEvents.size()> m_sounds;
};

} // namespace pelmot
