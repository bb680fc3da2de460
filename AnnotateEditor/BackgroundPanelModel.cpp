/*
 * Holds one background card's settings and turns each edit into a full replacement of them.
 * `update` and `setEnabled` work on a copy and pass it to `assign`, which stores it and then
 * notifies. `chooseImage` takes the same way through `update`, once a picture has been picked and
 * loaded.
 */
#include "AnnotateEditor/BackgroundPanelModel.h"

#include "AnnotateEditor/ImageFileIO.h"
#include "CaptureKit/DialogFolders.h"
#include "CaptureKit/OutsidePictures.h"
#include "Localization/FileDialogs.h"

#include <QPointer>
#include <QWidget>

namespace pelmot {

namespace {
// Above the window of the view the model belongs to.
std::optional<QString> askForPicture(QObject* owner)
{
    return FileDialogs::askOpenFile(qobject_cast<QWidget*>(owner), DialogFolders::saveFolder(), OutsidePictures::openFilter());
}
} // namespace

BackgroundPanelModel::BackgroundPanelModel(BackgroundSettings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_choosePicture([this] { return askForPicture(this->parent()); })
{
}

void BackgroundPanelModel::assign(BackgroundSettings settings)
{
    // Stored before anything is told, so slots of `changed` that read `settings()` already see the
    // new values; `onChange` runs after them.
    m_settings = std::move(settings);
    emit changed();
    onChange(m_settings);
}

void BackgroundPanelModel::update(const std::function<void(BackgroundSettings&)>& change)
{
    BackgroundSettings copy = m_settings;
    change(copy);
    // Padding going from 48 to 60 turns the card on; picking the fill it already has leaves a
    // switched-off card off.
    if (!(copy == m_settings))
        copy.isEnabled = true;
    assign(std::move(copy));
}

void BackgroundPanelModel::setEnabled(bool enabled)
{
    // Does not go through `update`, which would turn a switch to off back on.
    BackgroundSettings copy = m_settings;
    copy.isEnabled = enabled;
    assign(std::move(copy));
}

void BackgroundPanelModel::chooseImage()
{
    // The popover holding the model may close, and go, while the dialog runs.
    const QPointer<BackgroundPanelModel> alive(this);
    const std::optional<QString> path = m_choosePicture();
    if (!alive || !path)
        return;
    auto loaded = ImageFileIO::load(*path);
    if (!loaded)
        return;
    const AnnotationImageRef picture = AnnotationImage::make(std::move(loaded->image));
    update([&](BackgroundSettings& settings) { settings.fill = BackgroundFill::image(picture); });
}

} // namespace pelmot
