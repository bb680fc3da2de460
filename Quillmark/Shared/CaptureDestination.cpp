#include "Quillmark/Shared/CaptureDestination.h"

#include "CaptureHistory/HistoryPersistence.h"
#include "CaptureKit/CaptureSettings.h"
#include "CaptureKit/FileNameTemplate.h"
#include "Localization/L10n.h"
#include "Platform/Logging.h"
#include "Quillmark/Shared/SettingsStore.h"

#include <QDateTime>

#include <filesystem>
#include <system_error>

namespace pelmot::CaptureDestination {

namespace {

std::expected<QString, CaptureError> createFolder(const QString& path)
{
    std::error_code error;
    std::filesystem::create_directories(path.toStdString(), error);
    if (error)
        return std::unexpected(CaptureError(QString::fromLocal8Bit(error.message().c_str())));
    return path;
}

// The private media folder, or the alert naming the folder that failed its check: a capture is
// never written through a link into someone else's folder.
std::expected<QString, CaptureError> privateMediaFolder()
{
    const auto folder = HistoryPersistence::privateMediaFolder();
    if (!folder) {
        qCWarning(lcCapture) << "the private media folder cannot be used:" << folder.error().message;
        return std::unexpected(CaptureError(L("Can’t write %@.", HistoryPersistence::mediaFolder())));
    }
    return *folder;
}

FileNameTemplate::Rendered renderTemplate(const CaptureSettings& settings, const std::optional<QString>& app,
                                          const QString& type)
{
    const FileNameTemplate::Context context{.date = QDateTime::currentDateTime(), .app = app, .type = type, .calendar = {}};
    return settings.fileNameTemplate.render(context);
}

} // namespace

std::expected<QString, CaptureError> folder(const CaptureSettings& settings, bool save)
{
    return save ? createFolder(settings.saveFolder.toLocalFile()) : privateMediaFolder();
}

QString previewName(const CaptureSettings& settings, const std::optional<QString>& app, const QString& type)
{
    return renderTemplate(settings, app, type).name;
}

QString renderName(SettingsStore& settings, const std::optional<QString>& app, const QString& type)
{
    const FileNameTemplate::Rendered rendered = renderTemplate(settings.value(), app, type);
    if (rendered.usedCounter) {
        CaptureSettings next = settings.value();
        next.fileNameTemplate.advanceCounter();
        settings.setValue(next);
    }
    return rendered.name;
}

} // namespace pelmot::CaptureDestination
