#pragma once

#include <QWidget>

class QStackedWidget;
class QTabBar;

namespace pelmot {

class SettingsStore;

// The recording settings the record toolbar offers on three pages (General, Video, GIF). Every
// change is stored the moment it is made, and the pages follow changes made elsewhere. A new
// popover starts on General.
class RecordingSettingsPopover final : public QWidget {
    Q_OBJECT
public:
    explicit RecordingSettingsPopover(SettingsStore& store, QWidget* parent = nullptr);

    QTabBar* pageSelector() const { return m_tabs; }

private:
    QWidget* generalPage();
    QWidget* videoPage();
    QWidget* gifPage();

    SettingsStore& m_store;
    QTabBar* m_tabs;
    QStackedWidget* m_pages;
};

} // namespace pelmot
