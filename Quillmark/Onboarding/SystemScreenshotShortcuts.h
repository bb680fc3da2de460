#pragma once

#include <memory>

namespace pelmot {

namespace platform {
class Defaults;
}

// The desktop's own screenshot shortcuts, which have to be off before we can take their keys.
class SystemScreenshotShortcuts {
public:
    virtual ~SystemScreenshotShortcuts() = default;

    // Whether this desktop lets us switch its shortcuts at all.
    virtual bool available() const = 0;
    // True when at least one of them is on, or cannot be shown to be off.
    virtual bool anyEnabled() const = 0;
    // Switches all of them; a read right after returns what was written.
    virtual void setEnabled(bool enabled) = 0;

    // The backend for the running desktop; `defaults` keeps what a take-over has to give back.
    static std::unique_ptr<SystemScreenshotShortcuts> forDesktop(platform::Defaults& defaults);
};

// A desktop whose shortcuts we cannot reach: they count as on, and switching does nothing.
class UnavailableScreenshotShortcuts final : public SystemScreenshotShortcuts {
public:
    bool available() const override { return false; }
    bool anyEnabled() const override { return true; }
    void setEnabled(bool) override {}
};

} // namespace pelmot
