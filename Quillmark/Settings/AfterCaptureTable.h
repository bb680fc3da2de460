#pragma once

#include <QFrame>

namespace pelmot {

class SettingsStore;

// What happens after every screenshot and every recording, as one grid of checkboxes: a column
// per kind of capture and a dash where an action does not exist for that kind.
class AfterCaptureTable : public QFrame {
public:
    explicit AfterCaptureTable(SettingsStore& store, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace pelmot
