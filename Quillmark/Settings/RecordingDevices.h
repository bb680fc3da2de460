#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace pelmot {

// The capture devices the recording settings offer by name. Each list is read afresh every time
// their menus are shown, so a device plugged in meanwhile shows up; a host that cannot list its
// devices offers only the system default. The lists are read on a worker thread, since asking the
// sound server or the devices may take a while.
struct RecordingDevices {
    struct Device {
        QString id;
        QString name;
        bool operator==(const Device&) const = default;
    };
    using List = std::function<QList<Device>()>;

    List microphones = [] { return QList<Device>(); };
    List cameras = [] { return QList<Device>(); };
};

} // namespace pelmot
