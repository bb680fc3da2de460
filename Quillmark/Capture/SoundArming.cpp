#include "Quillmark/Capture/SoundArming.h"

#include "Quillmark/Recording/RecordingFiles.h"
#include "Quillmark/Shared/SettingsStore.h"

namespace pelmot {

SoundArming::SoundArming(SettingsStore& settings, Arm arm)
    : m_settings(settings)
    , m_arm(std::move(arm))
{
    follow();
    m_following = QObject::connect(&m_settings, &SettingsStore::valueChanged, [this] { follow(); });
}

SoundArming::~SoundArming() { QObject::disconnect(m_following); }

std::unique_ptr<ArmedSound> SoundArming::take()
{
    QObject::disconnect(m_following);
    return std::move(m_armed);
}

void SoundArming::follow()
{
    // A GIF records no sound, and whether the recording becomes one is chosen only as it starts.
    const SoundSettings wanted = SoundSettings::of(RecordingFiles::recordingOptions(m_settings.value(), false));
    if (m_armed ? m_armed->settings() == wanted : wanted == SoundSettings{})
        return;
    // The new captures start before the old ones close, so that the output is listened to
    // throughout and does not fall back to rendering far ahead.
    std::unique_ptr<ArmedSound> armed = wanted == SoundSettings{} ? nullptr : m_arm(wanted);
    m_armed = std::move(armed);
}

} // namespace pelmot
