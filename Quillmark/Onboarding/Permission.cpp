/*
 * Pairs each permission with its fixed texts and answers whether the session grants it by running
 * the matching probe. The probes are plain function members, so a caller can pass its own set;
 * system() builds the one that asks the X11 connection, the audio inputs and the camera access. No
 * answer is cached here.
 */
#include "Quillmark/Onboarding/Permission.h"

#include "Platform/AudioInputs.h"
#include "Platform/CameraDevices.h"
#include "Platform/X11/X11Connection.h"

#include <cstring>
#include <memory>

namespace pelmot {

PermissionInfo permissionInfo(Permission permission)
{
    switch (permission) {
    case Permission::screenRecording:
        return {"Screen & System Audio Recording", "Required for screenshots and recordings.", "record.circle", true};
    case Permission::accessibility:
        return {"Input Extensions (XInput, XTest)", "For keystrokes in recordings and auto-scrolling in Scrolling Capture.", "accessibility", false};
    case Permission::microphone:
        return {"Microphone", "Only if you record your voice.", "mic", false};
    case Permission::camera:
        return {"Camera", "Only if you show your camera in recordings.", "video", false};
    }
    // Reached only by a value outside the enumeration; the empty strings keep the pointers
    // non-null.
    return {"", "", "", false};
}

// The probe asked for must be set, because calling an empty std::function throws.
bool PermissionProbes::isGranted(Permission permission) const
{
    switch (permission) {
    case Permission::screenRecording:
        return x11Session();
    case Permission::accessibility:
        return inputExtensions();
    case Permission::microphone:
        return audioSources();
    case Permission::camera:
        return cameras();
    }
    return false;
}

namespace {
bool hasExtension(xcb_connection_t* connection, const char* name)
{
    const auto cookie = xcb_query_extension(connection, std::strlen(name), name);
    // The caller owns the reply and must release it with free. A failed query gives null, which
    // counts as an absent extension.
    const std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> reply(
        xcb_query_extension_reply(connection, cookie, nullptr), &std::free);
    return reply && reply->present;
}
} // namespace

PermissionProbes PermissionProbes::system()
{
    return {
        .x11Session = [] { return platform::x11::connection() != nullptr; },
        .inputExtensions =
            [] {
                // Tested first, so that without a connection no extension is queried.
                xcb_connection_t* connection = platform::x11::connection();
                return connection && hasExtension(connection, "XTEST") && hasExtension(connection, "XInputExtension");
            },
        // The monitor of every output is a source too, and no microphone.
        .audioSources = [] { return !platform::audioInputs().devices.empty(); },
        .cameras = [] { return platform::cameraAccess() == platform::CameraAccess::granted; },
    };
}

} // namespace pelmot
