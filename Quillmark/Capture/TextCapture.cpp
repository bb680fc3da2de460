#include "Quillmark/Capture/TextCapture.h"

#include "CaptureKit/ScreenGeometry.h"
#include "CaptureKit/Screenshotter.h"
#include "CaptureKit/TextRecognizer.h"
#include "Localization/L10n.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Shared/CaptureScreens.h"
#include "Quillmark/Shared/SettingsStore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace pelmot::TextCapture {

namespace {
// Nothing lets the recogniser consider every language it has.
std::optional<QStringList> recognitionLanguages(const CaptureSettings& settings)
{
    if (!settings.ocrLanguage)
        return std::nullopt;
    return QStringList{*settings.ocrLanguage};
}
} // namespace

void prepare(const SettingsStore& settings)
{
    TextRecognizer::prepare(recognitionLanguages(settings.value()));
}

QCoro::Task<> recognize(Rect area, std::optional<std::vector<Backdrop>> frozen, std::optional<bool> keepLineBreaks,
                        SettingsStore& settings, const CaptureServices& services)
{
    std::optional<QImage> image;
    if (frozen)
        image = Backdrop::crop(area, *frozen);
    if (!image) {
        const Rect quartz = ScreenGeometry::quartzRect(area, CaptureScreens::primaryHeight());
        // Named before awaiting: g++ 12 destroys a temporary inside a co_await expression twice.
        std::vector<uint32_t> included;
        auto captured = co_await Screenshotter::capture(quartz, false, std::move(included));
        if (!captured) {
            services.present(captured.error());
            co_return;
        }
        image = std::move(*captured);
    }

    // Shown only now, so that it never appears in the picture.
    services.toast(L("Recognizing text…"), QStringLiteral("text.viewfinder"));
    const CaptureSettings& current = settings.value();
    const bool lineBreaks = keepLineBreaks.value_or(current.ocrKeepLineBreaks);
    const auto text = co_await TextRecognizer::recognize(*image, lineBreaks, recognitionLanguages(current));
    if (!text) {
        services.present(text.error());
        co_return;
    }
    if (text->isEmpty()) {
        services.toast(L("No text found"), QStringLiteral("text.viewfinder"));
        co_return;
    }
    auto* data = new QMimeData;
    data->setText(*text);
    QGuiApplication::clipboard()->setMimeData(data);
    services.playSound(Sounds::Event::text);
    services.toast(L("Text has been copied"), QStringLiteral("doc.on.clipboard"));
}

} // namespace pelmot::TextCapture
