#include "Platform/MediaBackend.h"

#include "Platform/Logging.h"

#include <QLibrary>
#include <QLibraryInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <gst/gst.h>

namespace pelmot::platform {

namespace {

// The elements a media player builds on the thread that makes it, before its pipeline runs on
// threads of its own: the decoding and conversion bins and the audio output's chain.
constexpr const char* playerElements[] = {"decodebin", "urisourcebin", "input-selector", "queue", "identity",
                                          "videoconvert", "videoscale", "audioconvert", "audioresample", "volume",
                                          "autoaudiosink"};

void loadFeatures(GList* features)
{
    for (GList* item = features; item; item = item->next)
        gst_object_unref(gst_plugin_feature_load(GST_PLUGIN_FEATURE(item->data)));
    gst_plugin_feature_list_free(features);
}

// Loading a plugin maps and links a library, and making its first element registers its types:
// done here, neither happens again where the player is made. The audio output tries every audio
// sink and the device list asks every device provider, so all of those are loaded too.
void loadPlayerPlugins()
{
    for (const char* name : playerElements) {
        if (GstElement* element = gst_element_factory_make(name, nullptr))
            gst_object_unref(element);
    }
    const GstElementFactoryListType audioSinks = GST_ELEMENT_FACTORY_TYPE_SINK | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO;
    loadFeatures(gst_element_factory_list_get_elements(audioSinks, GST_RANK_MARGINAL));
    loadFeatures(gst_device_provider_factory_list_get_device_providers(GST_RANK_MARGINAL));
}

// The multimedia module's backend and the libraries it links, mapped here so that the first
// player finds them loaded. Kept loaded for the process, as the module keeps it once used.
void loadPlayerBackend()
{
    static QLibrary backend(QLibraryInfo::path(QLibraryInfo::PluginsPath)
                            + QStringLiteral("/multimedia/libgstreamermediaplugin"));
    if (!backend.load())
        qCInfo(lcPlatform) << "The media player's backend was not loaded ahead:" << backend.errorString();
}

} // namespace

QFuture<void> mediaBackendStarted()
{
    static const QFuture<void> started = QtConcurrent::run([] {
        GError* error = nullptr;
        // A backend that cannot start is not fatal here: the player then reports its own error.
        if (!gst_init_check(nullptr, nullptr, &error)) {
            qCWarning(lcPlatform) << "The media backend did not start:" << (error ? error->message : "");
            g_clear_error(&error);
            return;
        }
        loadPlayerPlugins();
        loadPlayerBackend();
    });
    return started;
}

} // namespace pelmot::platform
