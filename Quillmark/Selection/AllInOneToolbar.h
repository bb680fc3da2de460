#pragma once

#include <QWidget>

#include <optional>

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

    // A size as typed: the whole text one number in C notation (sign, decimals, exponent, or
    // hexadecimal), finite and below 2^63 in magnitude; nothing otherwise.
    static std::optional<double> readNumber(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void apply();
    void sync();

    AllInOneModel& m_model;
    QLineEdit* m_width;
    QLineEdit* m_height;
    bool m_shown = false;
};

} // namespace pelmot
