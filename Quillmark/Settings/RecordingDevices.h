#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace pelmot {

// The capture devices the recording settings offer by name. Each list is read afresh every time
// a menu is built, so a device plugged in meanwhile shows up; a host that cannot list its devices
// offers only the system default.
struct RecordingDevices {
    struct Device {
        QString id;
        QString name;
    };
    using List = std::function<QList<Device>()>;

    List microphones = [] { return QList<Device>(); };
    List cameras = [] { return QList<Device>(); };
};

} // namespace pelmot
