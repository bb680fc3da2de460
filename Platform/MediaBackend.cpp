#include "Platform/MediaBackend.h"

#include "Platform/Logging.h"

#include <QtConcurrent/QtConcurrentRun>

#include <gst/gst.h>

namespace pelmot::platform {

QFuture<void> mediaBackendStarted()
{
    static const QFuture<void> started = QtConcurrent::run([] {
        GError* error = nullptr;
        // A backend that cannot start is not fatal here: the player then reports its own error.
        if (!gst_init_check(nullptr, nullptr, &error)) {
            qCWarning(lcPlatform) << "The media backend did not start:" << (error ? error->message : "");
            g_clear_error(&error);
        }
    });
    return started;
}

} // namespace pelmot::platform
