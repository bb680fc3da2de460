#pragma once

#include "Quillmark/Onboarding/SystemScreenshotShortcuts.h"

#include <QString>

#include <optional>
#include <vector>

namespace pelmot {

class DesktopSettings;

// The screenshot and screen-recording bindings of the GNOME shell and of its older settings
// daemon. Turning them off keeps each previous value, bound or not, in our defaults, so that giving
// the keys back restores exactly the user's own choice rather than the desktop's default; the
// record survives a restart in between. Which bindings the desktop has is asked on first use, since
// each question starts the desktop's settings tool as a process of its own.
class GnomeScreenshotShortcuts final : public SystemScreenshotShortcuts {
public:
    static constexpr const char* savedKey = "PelmotDesktopScreenshotKeys";

    GnomeScreenshotShortcuts(DesktopSettings& settings, platform::Defaults& defaults);

    bool available() const override { return !keys().empty(); }
    bool anyEnabled() const override;
    void setEnabled(bool enabled) override;

private:
    struct Key {
        QString schema;
        QString name;
        QString id() const { return schema + u'/' + name; }
    };

    // The known bindings that this desktop's schemas hold.
    const std::vector<Key>& keys() const;

    DesktopSettings& m_settings;
    platform::Defaults& m_defaults;
    mutable std::optional<std::vector<Key>> m_keys;
};

} // namespace pelmot
