#pragma once

#include <array>
#include <functional>

namespace pelmot {

// What this desktop allows the application to do. Nothing here can be granted from inside the
// program: each permission is a probe of the session, read afresh on every call.
enum class Permission { screenRecording, accessibility, microphone, camera };

inline constexpr std::array<Permission, 4> allPermissions{
    Permission::screenRecording, Permission::accessibility, Permission::microphone, Permission::camera};

struct PermissionInfo {
    // English keys, looked up where they are shown.
    const char* title;
    const char* subtitle;
    // The symbol the guide shows before the title.
    const char* symbolName;
    bool required;
};

PermissionInfo permissionInfo(Permission permission);

struct PermissionProbes {
    using Probe = std::function<bool()>;
    // An X11 session: the screen can be read and captured.
    Probe x11Session;
    // The input extensions that keystrokes in recordings and auto-scrolling need.
    Probe inputExtensions;
    // At least one audio source.
    Probe audioSources;
    // At least one camera this user may open.
    Probe cameras;

    // The probes of the running session.
    static PermissionProbes system();

    bool isGranted(Permission permission) const;
};

} // namespace pelmot
