/*
 * Plays short event sounds through libcanberra, or silently does nothing when no context can be
 * opened. `create` makes that choice once; afterwards a player replaces its context only when
 * playing reports a lost server. A sound with wave data is first written to a file named by its
 * digest, and the path is remembered for later plays and preloads; one without is played by its
 * event name. Looking up a theme's sound file is separate and needs no context.
 */
#include "Platform/SoundPlayer.h"

#include "Platform/AtomicFile.h"
#include "Platform/Logging.h"
#include "Platform/PrivateFolders.h"
#include "Platform/Sha256.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>

#include <canberra.h>

namespace pelmot::platform {

namespace {

constexpr const char* themeName = "freedesktop";

class SilentSoundPlayer final : public SoundPlayer {
public:
    void play(Channel, const SoundSource&) override {}
    bool isPlaying(Channel) override { return false; }
    void stop(Channel) override {}
    void preload(const SoundSource&) override {}
};

// A context connected to the sound server, or none where there is no server to play on.
ca_context* openContext()
{
    // Ownership passes to the caller only on success; a context that fails to open is destroyed
    // here, so null means there is nothing to release.
    ca_context* context = nullptr;
    if (ca_context_create(&context) != CA_SUCCESS)
        return nullptr;
    ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Pelmot", CA_PROP_APPLICATION_ID,
                            SoundPlayer::applicationId, nullptr);
    if (const int result = ca_context_open(context); result != CA_SUCCESS) {
        qCInfo(lcPlatform) << "sounds are off, no audio output:" << ca_strerror(result);
        ca_context_destroy(context);
        return nullptr;
    }
    return context;
}

// Owns its context from construction to destruction. The channel serves as libcanberra's playback
// id, which is how `isPlaying` and `stop` find what `play` started.
class CanberraSoundPlayer final : public SoundPlayer {
public:
    explicit CanberraSoundPlayer(ca_context* context)
        : m_context(context)
    {
    }
    ~CanberraSoundPlayer() override { ca_context_destroy(m_context); }

    void play(Channel channel, const SoundSource& source) override
    {
        int result = playOnce(channel, source);
        // A context whose sound server went away stays broken once the server is back, as after
        // the desktop restarts its sound server; a fresh one reaches the new server.
        if (result == CA_ERROR_STATE || result == CA_ERROR_DISCONNECTED) {
            // The old context is destroyed only once a new one has opened, so `m_context` stays
            // usable as an argument when the server is still away. The sound is retried once; a
            // second failure is just logged, and the next `play` tries to reconnect again.
            if (ca_context* fresh = openContext()) {
                ca_context_destroy(m_context);
                m_context = fresh;
                result = playOnce(channel, source);
            }
        }
        if (result < 0)
            qCDebug(lcPlatform) << "sound" << source.name << "did not play:" << ca_strerror(result);
    }

    bool isPlaying(Channel channel) override
    {
        // A failed query counts as not playing, so a lost server does not leave a caller waiting
        // for a sound to end.
        int playing = 0;
        return ca_context_playing(m_context, channel, &playing) == CA_SUCCESS && playing != 0;
    }

    void stop(Channel channel) override { ca_context_cancel(m_context, channel); }

    void preload(const SoundSource& source) override
    {
        // Both byte arrays are held in locals because the variadic call takes bare pointers into
        // them, which must stay valid until it returns.
        const QByteArray name = source.name.toUtf8();
        const QByteArray file = fileFor(source);
        int result = 0;
        if (file.isEmpty())
            result = ca_context_cache(m_context, CA_PROP_EVENT_ID, name.constData(), nullptr);
        else
            result = ca_context_cache(m_context, CA_PROP_EVENT_ID, name.constData(),
                                      CA_PROP_MEDIA_FILENAME, file.constData(), nullptr);
        if (result < 0)
            qCDebug(lcPlatform) << "sound" << source.name << "was not cached:" << ca_strerror(result);
    }

private:
    int playOnce(Channel channel, const SoundSource& source)
    {
        const QByteArray name = source.name.toUtf8();
        const QByteArray file = fileFor(source);
        // An empty path means either that the sound has no wave data or that its file could not be
        // written; in both cases the event name alone is left to identify the sound.
        if (file.isEmpty())
            return ca_context_play(m_context, channel, CA_PROP_EVENT_ID, name.constData(), CA_PROP_MEDIA_ROLE, "event",
                                   nullptr);
        return ca_context_play(m_context, channel, CA_PROP_EVENT_ID, name.constData(), CA_PROP_MEDIA_FILENAME,
                               file.constData(), CA_PROP_MEDIA_ROLE, "event", nullptr);
    }

    // libcanberra reads sounds from files only, so generated sounds are written once into the
    // private runtime folder; the name carries a digest so that different bytes never share a file.
    QByteArray fileFor(const SoundSource& source)
    {
        if (source.waveData.isEmpty())
            return {};
        // Held across lookup, write and insert, so two threads asking for the same new sound do
        // not both write it.
        const QMutexLocker lock(&m_filesMutex);
        // The first 16 hex digits stand for 8 of the digest's 32 bytes, which keeps the file name
        // short.
        const QByteArray digest =
            sha256(source.waveData).toHex().left(16);
        if (const auto it = m_files.constFind(digest); it != m_files.constEnd())
            return *it;
        const auto folder = privateRuntimeFolder(QStringLiteral("sounds"));
        if (!folder) {
            qCWarning(lcPlatform) << "no folder for generated sounds:" << folder.error().message;
            return {};
        }
        const QString path = *folder + QStringLiteral("/") + QString::fromLatin1(digest) + QStringLiteral(".wav");
        if (const auto written = writeFileAtomically(path, source.waveData); !written) {
            qCWarning(lcPlatform) << "generated sound not written:" << written.error().message;
            return {};
        }
        const QByteArray encoded = QFile::encodeName(path);
        // Remembered only after a successful write: a failure returns earlier, so the next request
        // for that sound tries again.
        m_files.insert(digest, encoded);
        return encoded;
    }

    ca_context* m_context;
    QMutex m_filesMutex;
    QHash<QByteArray, QByteArray> m_files;
};

} // namespace

QString SoundPlayer::themeSoundPath(const QString& eventName) const
{
    // A slash would let the name point outside the theme's folder, so such a name finds nothing,
    // as does an empty one.
    if (eventName.isEmpty() || eventName.contains(QLatin1Char('/')))
        return {};
    static constexpr const char* extensions[] = {".oga", ".ogg", ".wav"};
    // The empty entry stands for the theme folder itself, searched after its `stereo` subfolder.
    // For "bell" each data folder is tried as stereo/bell.oga, stereo/bell.ogg, stereo/bell.wav,
    // then bell.oga and so on; the first regular file wins, so an earlier data folder overrides a
    // later one.
    static constexpr const char* outputProfiles[] = {"stereo", ""};
    for (const QString& dataFolder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString themeFolder = QStringLiteral("%1/sounds/%2").arg(dataFolder, QLatin1String(themeName));
        for (const char* profile : outputProfiles) {
            const QString folder = *profile ? themeFolder + QLatin1Char('/') + QLatin1String(profile) : themeFolder;
            for (const char* extension : extensions) {
                const QString path = QStringLiteral("%1/%2%3").arg(folder, eventName, QLatin1String(extension));
                if (QFileInfo(path).isFile())
                    return path;
            }
        }
    }
    return {};
}

std::unique_ptr<SoundPlayer> SoundPlayer::create()
{
    // The player takes over the opened context and destroys it in its destructor.
    if (ca_context* context = openContext())
        return std::make_unique<CanberraSoundPlayer>(context);
    return std::make_unique<SilentSoundPlayer>();
}

} // namespace pelmot::platform
