#pragma once

#include "Quillmark/Onboarding/UpdateRelease.h"
#include "Quillmark/Onboarding/Updater.h"

#include <QFrame>
#include <QStringList>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace pelmot {

// The "Software Update" card: the updater's state with the one action that fits it, the download
// progress, the notes of a ready update and the hourly-check option. Everything shown is read from
// the updater again on each of its changes; the card keeps only which state it shows, so that a
// change of state fades in and a new download figure does not.
class UpdatesSection : public QFrame {
    Q_OBJECT
public:
    explicit UpdatesSection(Updater& updater, QWidget* parent = nullptr);

    QString title() const;
    QString detail() const;
    // The release notes in the interface language, one entry per item.
    static QStringList changes(const UpdateRelease& release);

signals:
    // The card showed another state, so its height may have changed.
    void contentChanged();

private:
    void render();

    Updater& m_updater;
    Updater::State m_shownState = Updater::State::idle;
    QLabel* m_icon = nullptr;
    QWidget* m_spinner = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    QPushButton* m_action = nullptr;
    QProgressBar* m_progress = nullptr;
    QFrame* m_notes = nullptr;
    QVBoxLayout* m_notesLayout = nullptr;
    QCheckBox* m_automatic = nullptr;
};

} // namespace pelmot
