/*
 * Turns the background settings of several desktops into one DesktopBackground. named maps the
 * session's desktop names to kinds; read then sends a kind to readSchema, which finds its schema
 * in a table and fetches the values together, or to readXfce, which asks for single properties of
 * one monitor. Either returns nothing when it finds no settings, and an empty picture when the
 * colour stands alone. The two settings sources are held by reference and must outlive the reader.
 */
#include "Platform/DesktopBackgroundReader.h"

#include "Platform/DesktopSettings.h"
#include "Platform/XfceDesktopChannel.h"

#include <QDir>
#include <QUrl>

#include <algorithm>
#include <array>

namespace pelmot::platform {

namespace {
using Desktop = DesktopBackgroundReader::Desktop;

struct DesktopName {
    QLatin1StringView name;
    Desktop desktop;
};

// Desktops built on another's settings go by that one's.
constexpr std::array desktopNames{
    DesktopName{QLatin1StringView("GNOME"), Desktop::gnome},
    DesktopName{QLatin1StringView("Unity"), Desktop::gnome},
    DesktopName{QLatin1StringView("Budgie"), Desktop::gnome},
    DesktopName{QLatin1StringView("X-Cinnamon"), Desktop::cinnamon},
    DesktopName{QLatin1StringView("Cinnamon"), Desktop::cinnamon},
    DesktopName{QLatin1StringView("MATE"), Desktop::mate},
    DesktopName{QLatin1StringView("XFCE"), Desktop::xfce},
};

// The desktops that keep their background in GSettings, each under its own schema.
struct BackgroundSchema {
    Desktop desktop;
    QLatin1StringView schema;
    // A URI, or for MATE a plain path.
    QLatin1StringView pictureKey;
    // Shown instead while the dark style is on; empty where the desktop has no such key.
    QLatin1StringView darkPictureKey;
};

// Needs an entry for every Desktop except xfce, as readSchema relies on its search finding one.
constexpr std::array backgroundSchemas{
    BackgroundSchema{Desktop::gnome, QLatin1StringView("org.gnome.desktop.background"),
                     QLatin1StringView("picture-uri"), QLatin1StringView("picture-uri-dark")},
    BackgroundSchema{Desktop::cinnamon, QLatin1StringView("org.cinnamon.desktop.background"),
                     QLatin1StringView("picture-uri"), {}},
    BackgroundSchema{Desktop::mate, QLatin1StringView("org.mate.background"), QLatin1StringView("picture-filename"),
                     {}},
};

// A local file named by a file:// URI (percent-escapes decoded) or by an absolute path; anything
// else, a remote URI or a file on another host among them, names none.
QString localPath(const QString& text)
{
    if (QDir::isAbsolutePath(text))
        return QDir::cleanPath(text);
    const QUrl url(text);
    const bool here = url.host().isEmpty() || url.host() == u"localhost";
    const QString path = QDir::cleanPath(url.path());
    return url.isValid() && url.isLocalFile() && here && QDir::isAbsolutePath(path) ? path : QString();
}

// A desktop without such a key, a key absent from the values and a value that settingsText cannot
// read all come out as an empty text.
QString textOf(const std::map<QString, QString>& values, QLatin1StringView key)
{
    if (key.isEmpty())
        return {};
    const auto found = values.find(QString(key));
    return found == values.end() ? QString() : settingsText(found->second).value_or(QString());
}

// xfconf keeps a colour as four components between 0 and 1.
QColor xfceColor(const std::optional<QStringList>& rgba)
{
    // The fourth component, the opacity, is neither needed nor read.
    if (!rgba || rgba->size() < 3)
        return {};
    std::array<double, 3> parts{};
    for (size_t i = 0; i < parts.size(); ++i) {
        bool ok = false;
        parts[i] = rgba->at(qsizetype(i)).toDouble(&ok);
        // One component that is no number or out of range voids the whole colour: 0.2, 0.4, 1.5
        // gives an invalid QColor, which DesktopBackground::paint shows as black.
        if (!ok || parts[i] < 0 || parts[i] > 1)
            return {};
    }
    return QColor::fromRgbF(float(parts[0]), float(parts[1]), float(parts[2]));
}
} // namespace

DesktopBackgroundReader::DesktopBackgroundReader(const DesktopSettings& settings, const XfceDesktopChannel& xfce)
    : m_settings(settings)
    , m_xfce(xfce)
{
}

// Unknown names are skipped and each kind is kept once, at its first place: "Budgie:GNOME" gives
// gnome a single time.
std::vector<Desktop> DesktopBackgroundReader::named(const QString& currentDesktop)
{
    std::vector<Desktop> desktops;
    for (QStringView name : QStringView(currentDesktop).split(u':', Qt::SkipEmptyParts))
        for (const DesktopName& known : desktopNames)
            if (name.compare(known.name, Qt::CaseInsensitive) == 0
                && std::find(desktops.begin(), desktops.end(), known.desktop) == desktops.end())
                desktops.push_back(known.desktop);
    return desktops;
}

std::optional<DesktopBackground> DesktopBackgroundReader::read(Desktop desktop, const QString& monitor) const
{
    return desktop == Desktop::xfce ? readXfce(monitor) : readSchema(desktop);
}

std::optional<DesktopBackground> DesktopBackgroundReader::readSchema(Desktop desktop) const
{
    const auto schema = std::find_if(backgroundSchemas.begin(), backgroundSchemas.end(),
                                     [desktop](const BackgroundSchema& s) { return s.desktop == desktop; });
    const auto values = m_settings.values(QString(schema->schema));
    if (!values)
        return std::nullopt;
    DesktopBackground background;
    background.color = QColor::fromString(textOf(*values, QLatin1StringView("primary-color")));
    const QString options = textOf(*values, QLatin1StringView("picture-options"));
    // The desktop shows its colour alone then, even if a picture is still set, so the picture keys
    // are not looked at.
    if (options == u"none")
        return background;
    const QString light = textOf(*values, schema->pictureKey);
    const QString dark = textOf(*values, schema->darkPictureKey);
    // The style is one more run of the settings tool, asked only when it changes the answer.
    const bool darkShown = !dark.isEmpty() && dark != light && prefersDark();
    background.picture = localPath(darkShown ? dark : light);
    return background;
}

// A missing setting or an unreadable text counts as light.
bool DesktopBackgroundReader::prefersDark() const
{
    const auto scheme = m_settings.value(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"));
    return scheme && settingsText(*scheme) == u"prefer-dark";
}

std::optional<DesktopBackground> DesktopBackgroundReader::readXfce(const QString& monitor) const
{
    // Reads the first workspace's settings whichever one is showing; for HDMI-1 the prefix is
    // /backdrop/screen0/monitorHDMI-1/workspace0/.
    const QString prefix = QStringLiteral("/backdrop/screen0/monitor%1/workspace0/").arg(monitor);
    const auto image = m_xfce.value(prefix + QStringLiteral("last-image"));
    const auto style = m_xfce.value(prefix + QStringLiteral("image-style"));
    const auto rgba = m_xfce.value(prefix + QStringLiteral("rgba1"));
    // Any one of the three properties is enough to show that settings exist for this monitor.
    if (!image && !style && !rgba)
        return std::nullopt;
    DesktopBackground background;
    background.color = xfceColor(rgba);
    bool known = false;
    // toInt returns 0 for a text it cannot parse as well, so known is what marks a real "0", the
    // style without a picture. A missing or unparsable style goes on to the picture.
    const int number = style && !style->isEmpty() ? style->front().toInt(&known) : 0;
    if (known && number == 0)
        return background;
    if (image && !image->isEmpty())
        background.picture = localPath(image->front());
    return background;
}

} // namespace pelmot::platform
