#pragma once

#include "CaptureKit/CaptureSettings.h"

#include <QObject>

#include <functional>

namespace pelmot::platform {
class Defaults;
}

namespace pelmot {

// The one live holder of the user's settings. Every write is saved at once, so nothing needs
// saving at exit. Lives on the main thread.
class SettingsStore final : public QObject {
    Q_OBJECT
public:
    // Starts from what `defaults` holds (or the defaults); writes nothing and tells nobody.
    explicit SettingsStore(platform::Defaults& defaults, QObject* parent = nullptr);

    const CaptureSettings& value() const { return m_value; }

    // Stores and saves `newValue`; observers hear of it only when it differs from the current one.
    void setValue(const CaptureSettings& newValue);

    // Changes part of the record in place, then saves. Observers are always told, even when the
    // change turned out to leave the record as it was.
    void modify(const std::function<void(CaptureSettings&)>& change);

    // Back to the defaults with the save folder "Desktop" in the home folder, by `setValue`.
    void reset();

signals:
    // Before the new record is stored: reading `value()` here still gives the old one.
    void valueAboutToChange();
    // After the new record is stored and saved.
    void valueChanged();

private:
    void store(const CaptureSettings& newValue);

    platform::Defaults& m_defaults;
    CaptureSettings m_value;
};

} // namespace pelmot
