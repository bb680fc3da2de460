#pragma once

#include <QWidget>

class QVBoxLayout;

namespace pelmot {

class ShortcutStore;
class UpdatesSection;

// The application's icon, name, version and description, the software-update card and the ways
// back to the welcome guide and the capture history folder.
class AboutPane : public QWidget {
public:
    explicit AboutPane(ShortcutStore& shortcuts, QWidget* parent = nullptr);

    // Puts the software-update card under the header; the pane takes ownership and refits the
    // window to each of the card's states.
    void setUpdatesSection(UpdatesSection* section);

private:
    QVBoxLayout* m_updates;
};

} // namespace pelmot
