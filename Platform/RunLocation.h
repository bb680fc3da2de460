#pragma once

#include <QString>

namespace pelmot::platform {

// Whether this process was started from a build tree rather than from an installation. Such a
// development run keeps its own cloud server and its own keyring items, so it never touches the
// sign-in of the installed application.
bool runsFromBuildTree();
// Whether a program in `programFolder` sits in a build tree.
bool isInBuildTree(const QString& programFolder);

} // namespace pelmot::platform
