/*
 * Picks the folder a new capture is written into and renders the name of its file. A folder is
 * checked before it is handed out, and a refusal travels back as a value with its text already in
 * the interface language. When the save folder is refused, the choice moves on to the private
 * media folder and takes the refusal along, so that the caller can still tell the user. Names come
 * from one shared rendering step; the preview stops there, while the real name also writes the
 * advanced counter back to the store.
 */
#include "Quillmark/Shared/CaptureDestination.h"

#include "CaptureHistory/HistoryPersistence.h"
#include "CaptureKit/CaptureSettings.h"
#include "CaptureKit/FileNameTemplate.h"
#include "Localization/L10n.h"
#include "Platform/Logging.h"
#include "Quillmark/Shared/SettingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace pelmot::CaptureDestination {

namespace {

// The save folder as the user would recognise it: its path, or the setting as stored when it
// names no local path.
QString shownName(const QUrl& folder)
{
    const QString path = folder.toLocalFile();
    return path.isEmpty() ? folder.toString() : path;
}

// Checks from the cheapest to the most telling: the setting must name an absolute local path, the
// folder must exist or be creatable, and it must accept new entries. A URL that is not a local
// file gives an empty path and is refused first, before anything is created on disk.
std::expected<QString, CaptureError> saveFolder(const QUrl& setting)
{
    const QString path = setting.toLocalFile();
    // A relative path would be taken from wherever the program happened to start.
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::unexpected(CaptureError(L("The folder “%@” isn’t a full path.", shownName(setting))));
    // With an error code passed in, a failure is reported here instead of being thrown. A folder
    // that already exists counts as success.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error)
        return std::unexpected(unusableFolder(path, error.value()));
    // A folder that takes no new file is found out before the capture is named.
    if (::access(QFile::encodeName(path).constData(), W_OK | X_OK) != 0)
        return std::unexpected(unusableFolder(path, errno));
    return path;
}

// The private media folder, or the alert naming the folder that failed its check: a capture is
// never written through a link into someone else's folder.
std::expected<QString, CaptureError> privateMediaFolder()
{
    const auto folder = HistoryPersistence::privateMediaFolder();
    if (!folder) {
        // The log keeps the reason, as the alert names only the folder.
        qCWarning(lcCapture) << "the private media folder cannot be used:" << folder.error().message;
        return std::unexpected(CaptureError(L("Can’t write %@.", HistoryPersistence::mediaFolder())));
    }
    return *folder;
}

FileNameTemplate::Rendered renderTemplate(const CaptureSettings& settings, const std::optional<QString>& app,
                                          const QString& type)
{
    // The time is read at each call, so a preview and a later name may differ when the template
    // shows the time.
    const FileNameTemplate::Context context{.date = QDateTime::currentDateTime(), .app = app, .type = type, .calendar = {}};
    return settings.fileNameTemplate.render(context);
}

} // namespace

std::expected<QString, CaptureError> folder(const CaptureSettings& settings, bool save)
{
    return save ? saveFolder(settings.saveFolder) : privateMediaFolder();
}

std::expected<Place, CaptureError> place(const CaptureSettings& settings, bool save)
{
    const auto chosen = folder(settings, save);
    if (chosen)
        return Place{.folder = *chosen, .isSaveFolder = save, .refused = std::nullopt};
    // Without a save folder in play, the private media folder has just failed its check, so there
    // is nothing left to fall back on.
    if (!save)
        return std::unexpected(chosen.error());
    const auto media = privateMediaFolder();
    if (!media)
        return std::unexpected(media.error());
    // The flag is false although saving was asked for: it describes the folder really used, and
    // `refused` records the one that was meant.
    return Place{.folder = *media, .isSaveFolder = false, .refused = chosen.error()};
}

// Codes that the user would resolve in the same way share one text. A save folder set below a
// regular file, for example, gives ENOTDIR and is reported as a file standing in the path.
CaptureError unusableFolder(const QString& folder, int code)
{
    qCWarning(lcCapture) << "the save folder cannot be used:" << std::strerror(code);
    switch (code) {
    case ENOTDIR:
    case EEXIST:
        return CaptureError(L("“%@” isn’t a folder, or a file stands in its path.", folder));
    case EROFS:
        return CaptureError(L("The folder “%@” is on a read-only disk.", folder));
    case ENOSPC:
    case EDQUOT:
        return CaptureError(L("The disk of the folder “%@” is full.", folder));
    case EACCES:
    case EPERM:
        return CaptureError(L("You can’t write into the folder “%@”.", folder));
    default:
        return CaptureError(L("The folder “%@” can’t be used.", folder));
    }
}

CaptureError keptInHistory(const CaptureError& refused, const QString& kept)
{
    return CaptureError(refused.message + u' ' + kept).titled(L("Not saved to the export location"));
}

QString previewName(const CaptureSettings& settings, const std::optional<QString>& app, const QString& type)
{
    return renderTemplate(settings, app, type).name;
}

QString renderName(SettingsStore& settings, const std::optional<QString>& app, const QString& type)
{
    // Rendered before the counter moves on, so the name carries the number stored until now. A
    // template that used no counter leaves the store untouched.
    const FileNameTemplate::Rendered rendered = renderTemplate(settings.value(), app, type);
    if (rendered.usedCounter) {
        CaptureSettings next = settings.value();
        next.fileNameTemplate.advanceCounter();
        settings.setValue(next);
    }
    return rendered.name;
}

} // namespace pelmot::CaptureDestination
