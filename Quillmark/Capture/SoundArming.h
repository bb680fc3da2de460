#pragma once

#include "RecordingKit/ArmedSound.h"

#include <QMetaObject>

#include <functional>
#include <memory>

namespace pelmot {

class SettingsStore;

// The sound of a recording whose area is still being chosen, armed (ArmedSound) as the choosing
// begins, for the sources the settings ask for, and armed again when they change meanwhile: its
// captures then run steadily by the time the user starts the recording, so that nothing played
// from there on is held back by a sound server that is still catching up with them. Dropping it
// closes them.
class SoundArming {
public:
    using Arm = std::function<std::unique_ptr<ArmedSound>(const SoundSettings&)>;

    SoundArming(SettingsStore& settings, Arm arm);
    ~SoundArming();
    SoundArming(const SoundArming&) = delete;
    SoundArming& operator=(const SoundArming&) = delete;

    // The sound armed now, for the recording to take over; none when the settings ask for none.
    // The settings are no longer followed.
    std::unique_ptr<ArmedSound> take();

private:
    void follow();

    SettingsStore& m_settings;
    Arm m_arm;
    std::unique_ptr<ArmedSound> m_armed;
    QMetaObject::Connection m_following;
};

} // namespace pelmot
