#include "Platform/MediaBackend.h"

#include "Platform/Logging.h"

#include <QLibrary>
#include <QLibraryInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <gst/gst.h>

namespace pelmot::platform {

namespace {

// The elements a media player builds on the thread that makes it, before its pipeline runs on
// threads of its own: the decoding and conversion bins and the audio output.
constexpr const char* playerElements[] = {"decodebin", "urisourcebin", "input-selector", "queue", "identity",
                                          "videoconvert", "videoscale", "audioconvert", "audioresample", "volume",
                                          "autoaudiosink"};

// Loading a plugin maps and links a library, and making its first element registers its types:
// done here, neither happens again where the player is made. Of the audio sinks only the one the
// player's audio output tries first, the best ranked, is loaded: each one loaded stays mapped for
// the life of the process, and the others are tried only when that one cannot play. The player's
// device list asks the providers of video sources, so those are loaded too.
void loadPlayerPlugins()
{
    for (const char* name : playerElements) {
        if (GstElement* element = gst_element_factory_make(name, nullptr))
            gst_object_unref(element);
    }
    const auto load = [](gpointer feature) {
        if (GstPluginFeature* loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(feature)))
            gst_object_unref(loaded);
    };
    GList* audioSinks = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_SINK | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO,
                                                              GST_RANK_MARGINAL);
    audioSinks = g_list_sort(audioSinks, GCompareFunc(gst_plugin_feature_rank_compare_func));
    if (audioSinks)
        load(audioSinks->data);
    gst_plugin_feature_list_free(audioSinks);
    GList* providers = gst_device_provider_factory_list_get_device_providers(GST_RANK_MARGINAL);
    for (GList* item = providers; item; item = item->next) {
        if (gst_device_provider_factory_has_classes(GST_DEVICE_PROVIDER_FACTORY(item->data), "Video/Source"))
            load(item->data);
    }
    gst_plugin_feature_list_free(providers);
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
