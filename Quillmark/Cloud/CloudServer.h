#pragma once

#include <QString>

namespace pelmot::platform {
class Defaults;
}

namespace pelmot::CloudServer {

inline constexpr auto serverKey = "QuillmarkCloudServer";
inline constexpr auto movedToProductionKey = "QuillmarkCloudMovedToProduction";

QString production();
// The local server a developer runs next to a build.
QString development();
// The production server for an installed run, the development one otherwise.
QString defaultServer(bool installedRun);

// The address a new cloud client starts with. An installed run that finds the development address
// left by an earlier development run moves to production once and remembers that it did, so a
// user who then chooses the development address on purpose keeps it.
QString initial(platform::Defaults& defaults, bool installedRun);

} // namespace pelmot::CloudServer
