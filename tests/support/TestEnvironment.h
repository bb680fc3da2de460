#pragma once

#include <QString>

#include <chrono>
#include <functional>

class QObject;

namespace pelmot::test {

// Points HOME and the XDG folders at a fresh temporary tree removed at exit. Called first thing in
// main, before anything reads the environment.
void isolateEnvironment();
// The root of that tree.
QString isolatedRoot();
// A file or folder named `name` directly under that root.
QString isolatedPath(const QString& name);

// Runs the event loop until `condition` holds or `timeout` passes; returns the condition's value.
// It returns as soon as the condition holds, so the default bound only decides how long a failing
// test waits: a machine busy with other work may hold a step up for many seconds.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));

// No animation of `owner`'s (a window's height, a pane's fade) is still on its way.
bool animationsAtRest(const QObject& owner);

// The project's source folder, for fixtures and for running the built program.
QString sourceDir();
// Folder of the built `pelmot` executable.
QString binaryDir();

} // namespace pelmot::test
