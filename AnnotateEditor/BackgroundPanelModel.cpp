#include "AnnotateEditor/BackgroundPanelModel.h"

#include "AnnotateEditor/ImageFileIO.h"
#include "CaptureKit/OutsidePictures.h"

#include <QFileDialog>

namespace pelmot {

namespace {
std::optional<QString> askForPicture()
{
    const QString path = QFileDialog::getOpenFileName(nullptr, QString(), QString(), OutsidePictures::openFilter());
    if (path.isEmpty())
        return std::nullopt;
    return path;
}
} // namespace

BackgroundPanelModel::BackgroundPanelModel(BackgroundSettings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_choosePicture(askForPicture)
{
}

void BackgroundPanelModel::assign(BackgroundSettings settings)
{
    m_settings = std::move(settings);
    emit changed();
    onChange(m_settings);
}

void BackgroundPanelModel::update(const std::function<void(BackgroundSettings&)>& change)
{
    BackgroundSettings copy = m_settings;
    change(copy);
    if (!(copy == m_settings))
        copy.isEnabled = true;
    assign(std::move(copy));
}

void BackgroundPanelModel::setEnabled(bool enabled)
{
    BackgroundSettings copy = m_settings;
    copy.isEnabled = enabled;
    assign(std::move(copy));
}

void BackgroundPanelModel::chooseImage()
{
    const std::optional<QString> path = m_choosePicture();
    if (!path)
        return;
    auto loaded = ImageFileIO::load(*path);
    if (!loaded)
        return;
    const AnnotationImageRef picture = AnnotationImage::make(std::move(loaded->image));
    update([&](BackgroundSettings& settings) { settings.fill = BackgroundFill::image(picture); });
}

} // namespace pelmot
