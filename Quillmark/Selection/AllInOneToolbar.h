#pragma once

#include <QWidget>

class QLineEdit;

namespace pelmot {

class AllInOneModel;

// The all-in-one toolbar under the selection: seven capture buttons and the selection's width and
// height as fields the user can type a new size into.
class AllInOneToolbar final : public QWidget {
    Q_OBJECT
public:
    AllInOneToolbar(AllInOneModel& model, QWidget* parent = nullptr);

    QLineEdit* widthField() const { return m_width; }
    QLineEdit* heightField() const { return m_height; }

private:
    AllInOneModel& m_model;
    QLineEdit* m_width;
    QLineEdit* m_height;
};

} // namespace pelmot
