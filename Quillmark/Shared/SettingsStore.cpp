/*
 * Holds the settings record in memory and writes it to the user defaults each time it is stored.
 * The signals stand on either side of that step, so the first still finds the old record and the
 * second the saved new one.
 */
#include "Quillmark/Shared/SettingsStore.h"

#include "Platform/Defaults.h"

#include <QThread>

namespace pelmot {

SettingsStore::SettingsStore(platform::Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_value(CaptureSettings::load(defaults))
{
}

void SettingsStore::setValue(const CaptureSettings& newValue)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (newValue == m_value) {
        store(newValue);
        return;
    }
    emit valueAboutToChange();
    store(newValue);
    emit valueChanged();
}

void SettingsStore::modify(const std::function<void(CaptureSettings&)>& change)
{
    Q_ASSERT(QThread::currentThread() == thread());
    emit valueAboutToChange();
    // Copied after the signal, so a change an observer makes in answer to it is kept.
    CaptureSettings changed = m_value;
    change(changed);
    store(changed);
    emit valueChanged();
}

void SettingsStore::reset() { setValue(CaptureSettings(CaptureSettings::defaultSaveFolder())); }

void SettingsStore::store(const CaptureSettings& newValue)
{
    m_value = newValue;
    m_value.save(m_defaults);
}

} // namespace pelmot
