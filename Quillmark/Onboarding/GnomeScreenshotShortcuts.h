#pragma once

#include "Quillmark/Onboarding/SystemScreenshotShortcuts.h"

#include <QString>

#include <vector>

namespace pelmot {

class DesktopSettings;

// The screenshot and screen-recording bindings of the GNOME shell and of its older settings
// daemon. Turning them off keeps each previous value, bound or not, in our defaults, so that giving
// the keys back restores exactly the user's own choice rather than the desktop's default; the
// record survives a restart in between.
class GnomeScreenshotShortcuts final : public SystemScreenshotShortcuts {
public:
    static constexpr const char* savedKey = "PelmotDesktopScreenshotKeys";

    GnomeScreenshotShortcuts(DesktopSettings& settings, platform::Defaults& defaults);

    bool available() const override { return !m_keys.empty(); }
    bool anyEnabled() const override;
    void setEnabled(bool enabled) override;

private:
    struct Key {
        QString schema;
        QString name;
        QString id() const { return schema + u'/' + name; }
    };

    DesktopSettings& m_settings;
    platform::Defaults& m_defaults;
    // The known bindings that this desktop's schemas hold.
    std::vector<Key> m_keys;
};

} // namespace pelmot
