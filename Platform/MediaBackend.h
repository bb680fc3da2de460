#pragma once

#include <QFuture>

namespace pelmot::platform {

// The first start of the media backend in a process can take seconds (on a new profile it scans
// every plugin), so it runs once, on a worker thread, which also loads what a player is built
// from; a media player is made only after the returned future has finished, and then starts at
// once.
QFuture<void> mediaBackendStarted();

} // namespace pelmot::platform
