#pragma once

#include "Platform/AudioInputs.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QMenu;
class QToolButton;

namespace pelmot {

class AllInOneModel;
struct CaptureSettings;

// The bar beside the area of a recording being chosen: the area's size, presets and whole screen,
// the recording switches and microphone, the settings popover, and the two record buttons. It holds
// no recording state: every switch reads and writes the model's settings store, and the record
// buttons hand the area to the model's `record`.
class RecordToolbar final : public QWidget {
    Q_OBJECT
public:
    using MicrophoneList = std::function<platform::AudioInputs()>;

    // `microphones` is asked afresh each time the microphone menu opens.
    explicit RecordToolbar(AllInOneModel& model, QWidget* parent = nullptr,
                           MicrophoneList microphones = platform::audioInputs);
    ~RecordToolbar() override;

    QLineEdit* widthField() const { return m_width; }
    QLineEdit* heightField() const { return m_height; }
    // The open settings popover, or none.
    QWidget* settingsPopover() const { return m_popover; }

private:
    struct Toggle {
        QToolButton* button;
        const char* onSymbol;
        const char* offSymbol;
        bool CaptureSettings::*field;
    };

    QWidget* settingsButton();
    QWidget* sizeGroup();
    QWidget* aspectMenu();
    QWidget* microphoneMenu();
    QWidget* toggle(const char* onSymbol, const char* offSymbol, const char* help, bool CaptureSettings::*field);
    QWidget* recordRow(std::optional<QString> icon, const QString& title, const QString& shortcut,
                       std::function<void()> action);
    QWidget* controlsPanel();
    QWidget* recordPanel();

    void toggleSettings();
    // The record rows answer only while the area has a width and a height.
    void offerRecording();
    void fillMicrophoneMenu(QMenu& menu);
    // Redraws the switches and the microphone's face from the stored settings.
    void refresh();
    // False for every switch while the model has no settings store.
    bool flag(bool CaptureSettings::*field) const;
    void change(const std::function<void(CaptureSettings&)>& edit);

    AllInOneModel& m_model;
    MicrophoneList m_microphones;
    QLineEdit* m_width = nullptr;
    QLineEdit* m_height = nullptr;
    QWidget* m_recordPanel = nullptr;
    QToolButton* m_settingsButton = nullptr;
    QToolButton* m_microphoneButton = nullptr;
    std::vector<Toggle> m_toggles;
    QPointer<QWidget> m_popover;
};

} // namespace pelmot
