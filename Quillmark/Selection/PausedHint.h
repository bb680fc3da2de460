#pragma once

#include <QWidget>

namespace pelmot {

// Tells the user that capturing waits for the pointer to come back into the area.
class PausedHint final : public QWidget {
    Q_OBJECT
public:
    explicit PausedHint(QWidget* parent = nullptr);
};

} // namespace pelmot
