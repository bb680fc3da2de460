#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

namespace pelmot {

// The switch that turns start at login on and off. It shows what the desktop holds, read when it
// is made, after each change and whenever the application becomes active; a refused change leaves
// its error under the switch until the next change succeeds.
class LoginItemToggle : public QWidget {
    Q_OBJECT
public:
    // `title` is the English text; the toggle looks it up.
    explicit LoginItemToggle(const char* title, QWidget* parent = nullptr);

private:
    void refresh();
    void change(bool enabled);

    QCheckBox* m_toggle;
    QLabel* m_error;
};

} // namespace pelmot
