#include "Quillmark/Onboarding/GnomeScreenshotShortcuts.h"

#include "Platform/Defaults.h"
#include "Platform/DesktopSettings.h"

#include <QRegularExpression>

namespace pelmot {

namespace {
struct KnownSchema {
    const char* schema;
    std::initializer_list<const char*> keys;
};

const KnownSchema knownSchemas[] = {
    {"org.gnome.shell.keybindings", {"show-screenshot-ui", "screenshot", "screenshot-window", "show-screen-recording-ui"}},
    {"org.gnome.settings-daemon.plugins.media-keys",
     {"screenshot", "window-screenshot", "area-screenshot", "screenshot-clip", "window-screenshot-clip",
      "area-screenshot-clip", "screencast"}},
};

// A binding is on while its value names at least one accelerator.
bool bound(const QString& value)
{
    static const QRegularExpression accelerator(QStringLiteral("'[^']+'"));
    return value.contains(accelerator);
}

// The empty value of the key's own type: older schemas keep a single text, newer ones a list.
QString unbound(const QString& value) { return value.startsWith(u'[') || value.startsWith(u'@') ? QStringLiteral("@as []") : QStringLiteral("''"); }
} // namespace

GnomeScreenshotShortcuts::GnomeScreenshotShortcuts(DesktopSettings& settings, platform::Defaults& defaults)
    : m_settings(settings)
    , m_defaults(defaults)
{
}

const std::vector<GnomeScreenshotShortcuts::Key>& GnomeScreenshotShortcuts::keys() const
{
    if (m_keys)
        return *m_keys;
    m_keys.emplace();
    for (const KnownSchema& known : knownSchemas) {
        const auto present = m_settings.keys(QString::fromLatin1(known.schema));
        if (!present)
            continue;
        for (const char* key : known.keys)
            if (present->contains(QString::fromLatin1(key)))
                m_keys->push_back({QString::fromLatin1(known.schema), QString::fromLatin1(key)});
    }
    return *m_keys;
}

bool GnomeScreenshotShortcuts::anyEnabled() const
{
    if (keys().empty())
        return true;
    for (const Key& key : keys()) {
        const auto value = m_settings.value(key.schema, key.name);
        if (!value || bound(*value))
            return true;
    }
    return false;
}

void GnomeScreenshotShortcuts::setEnabled(bool enabled)
{
    // Without the bindings there is nothing to switch, nor anything to give back later.
    if (keys().empty())
        return;
    const QString savedName = QString::fromLatin1(savedKey);
    QVariantMap saved = m_defaults.dictionary(savedName).value_or(QVariantMap());
    for (const Key& key : keys()) {
        const auto value = m_settings.value(key.schema, key.name);
        if (!value)
            continue;
        if (enabled) {
            if (saved.contains(key.id()))
                m_settings.setValue(key.schema, key.name, saved.value(key.id()).toString());
            else if (!bound(*value))
                m_settings.reset(key.schema, key.name);
        } else {
            // Unbound ones too, so that giving back leaves a key the user had turned off alone; a
            // second take-over keeps what the first one found.
            if (!saved.contains(key.id()))
                saved.insert(key.id(), *value);
            if (bound(*value))
                m_settings.setValue(key.schema, key.name, unbound(*value));
        }
    }
    if (enabled)
        m_defaults.remove(savedName);
    else
        m_defaults.set(savedName, saved);
}

std::unique_ptr<SystemScreenshotShortcuts> SystemScreenshotShortcuts::forDesktop(platform::Defaults& defaults)
{
    static GSettingsTool tool;
    // Elsewhere than on GNOME it finds none of its bindings and stays unavailable.
    return std::make_unique<GnomeScreenshotShortcuts>(tool, defaults);
}

} // namespace pelmot
