#pragma once

#include <QWidget>

namespace pelmot {

// A window the application keeps between uses, hidden rather than deleted, so that it opens again
// as it was left. What it keeps is its widgets and their state: its native window and the pixel
// buffer the window is drawn into, as large as the window, are given back once it is hidden, and
// made again when it is next shown.
class KeptWindow : public QWidget {
    Q_OBJECT
public:
    explicit KeptWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

protected:
    void hideEvent(QHideEvent* event) override;
};

} // namespace pelmot
