/*
 * Maps each event to a sound source and plays it on a channel of its own. The free functions
 * forward to one shared bank, whose table is filled once, on the first play, preload or lookup
 * that needs it. Later calls only read that table.
 */
#include "CaptureKit/Sounds.h"

#include "CaptureKit/ChimeSynthesizer.h"

namespace pelmot {

namespace {

using Event = Sounds::Event;

// Event names of the freedesktop sound theme.
constexpr const char* screenCaptureSound = "screen-capture";
constexpr const char* tickSound = "audio-volume-change";

struct ThemeSound {
    Event event;
    const char* name;
};
// Holds six of the seven events; load() adds the uploaded one itself, with data made in memory.
constexpr std::array<ThemeSound, 6> themeSounds{{
    {Event::shutter, screenCaptureSound},
    {Event::copy, "complete"},
    {Event::startRecording, "device-added"},
    {Event::stopRecording, "device-removed"},
    {Event::tick, tickSound},
    {Event::text, "complete"},
}};

constexpr const char* uploadChimeName = "ua.pelmot.app-upload-chime";

// The enumerator's value is the index into m_sounds, so the events must stay numbered from zero
// without gaps.
std::size_t indexOf(Event event) { return static_cast<std::size_t>(event); }

QByteArray uploadChime()
{
    return ChimeSynth::wav({{880, 0, 0.18}, {1108.7, 0.065, 0.19}}, 0.16, 44100);
}

} // namespace

SoundBank::SoundBank(std::unique_ptr<platform::SoundPlayer> player)
    : m_player(std::move(player))
{
}

SoundBank& SoundBank::shared()
{
    static SoundBank bank(platform::SoundPlayer::create());
    return bank;
}

void SoundBank::load()
{
    // Threads arriving together wait here until the first has filled the table.
    std::call_once(m_loadOnce, [this] {
        for (const ThemeSound& sound : themeSounds) {
            QString name = QString::fromLatin1(sound.name);
            // Without the theme's capture sound the shutter borrows the tick.
            if (sound.event == Event::shutter && m_player->themeSoundPath(name).isEmpty())
                name = QString::fromLatin1(tickSound);
            // An event whose name has no path in the theme keeps an empty entry, which play() and
            // preload() skip.
            if (!m_player->themeSoundPath(name).isEmpty())
                m_sounds[indexOf(sound.event)] = platform::SoundSource{name, {}};
        }
        m_sounds[indexOf(Event::uploaded)] =
            platform::SoundSource{QString::fromLatin1(uploadChimeName), uploadChime()};
        // Set last, so isLoaded() does not report true while the table is still being filled.
        m_loaded = true;
    });
}

std::optional<platform::SoundSource> SoundBank::source(Event event)
{
    load();
    return m_sounds[indexOf(event)];
}

void SoundBank::play(Event event)
{
    // Checked before the lookup, so a play while sounds are off does not build the table.
    if (!Sounds::enabled)
        return;
    const auto sound = source(event);
    if (!sound)
        return;
    // Channels start at 1: shutter has index 0 and gets 1, uploaded has 6 and gets 7. Different
    // events therefore do not stop each other; only a repeat of the same one does.
    const auto channel = static_cast<platform::SoundPlayer::Channel>(indexOf(event) + 1);
    if (m_player->isPlaying(channel))
        m_player->stop(channel);
    m_player->play(channel, *sound);
}

void SoundBank::preload()
{
    load();
    for (const auto& sound : m_sounds)
        if (sound)
            m_player->preload(*sound);
}

void Sounds::play(Event event) { SoundBank::shared().play(event); }

void Sounds::preload() { SoundBank::shared().preload(); }

} // namespace pelmot
