#pragma once

#include "AnnotateEditor/BackgroundSettings.h"

#include <QObject>

#include <functional>

namespace pelmot {

// The background card being edited in the background panel. Every edit reports the complete
// settings through `onChange`, also when nothing changed; an edit that changes anything turns
// the card on, except the on/off switch itself.
class BackgroundPanelModel : public QObject {
    Q_OBJECT
public:
    // Asks the user for a picture file; none when the choice is cancelled.
    using PictureChooser = std::function<std::optional<QString>()>;

    explicit BackgroundPanelModel(BackgroundSettings settings, QObject* parent = nullptr);

    const BackgroundSettings& settings() const { return m_settings; }
    std::function<void(const BackgroundSettings&)> onChange = [](const BackgroundSettings&) {};

    void update(const std::function<void(BackgroundSettings&)>& change);
    void setEnabled(bool enabled);
    // A picture the user picks becomes the fill; a cancelled choice or an unreadable file changes
    // nothing and reports nothing.
    void chooseImage();
    void setPictureChooser(PictureChooser chooser) { m_choosePicture = std::move(chooser); }

signals:
    void changed();

private:
    void assign(BackgroundSettings settings);

    BackgroundSettings m_settings;
    PictureChooser m_choosePicture;
};

} // namespace pelmot
