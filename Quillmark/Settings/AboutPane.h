#pragma once

#include <QWidget>

class QVBoxLayout;

namespace pelmot {

class ShortcutStore;

// The application's icon, name, version and description, the software-update card and the ways
// back to the welcome guide and the capture history folder.
class AboutPane : public QWidget {
public:
    explicit AboutPane(ShortcutStore& shortcuts, QWidget* parent = nullptr);

    // Puts the software-update card under the header; the pane takes ownership.
    void setUpdatesSection(QWidget* section);

private:
    QVBoxLayout* m_updates;
};

} // namespace pelmot
