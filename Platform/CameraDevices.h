#pragma once

#include <QString>

#include <vector>

namespace pelmot::platform {

// One camera of the video device layer, by the node the capture opens it with.
struct CameraDevice {
    QString id;
    QString name;
    bool operator==(const CameraDevice&) const = default;
};

// The cameras among the video nodes under `devices` ("/dev" on the desktop), by node number.
// Asks the device nodes directly and nothing else, so any thread may call it and it never waits
// for a media framework to start; a node that cannot be opened or does not capture is left out.
std::vector<CameraDevice> cameraDevices(const QString& devices = QStringLiteral("/dev"));

// Whether this user may use a camera: the desktop has no camera switch of its own, so it is the
// video nodes under `devices` ("/dev" on the desktop) that say.
enum class CameraAccess {
    // There is no video node at all.
    noNodes,
    // There are video nodes and this user can open none of them.
    denied,
    // This user can open one of them for reading.
    granted,
};
CameraAccess cameraAccess(const QString& devices = QStringLiteral("/dev"));

} // namespace pelmot::platform
