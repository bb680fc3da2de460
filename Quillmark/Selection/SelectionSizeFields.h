#pragma once

#include <QObject>

#include <optional>

class QLineEdit;

namespace pelmot {

class AllInOneModel;

// The width and height fields of a toolbar beside the selection: once they first show, they follow
// the selection's size in whole points, and Return in either asks the model for the typed size.
class SelectionSizeFields final : public QObject {
    Q_OBJECT
public:
    // The fields stay the caller's; they only get their behaviour here.
    SelectionSizeFields(AllInOneModel& model, QLineEdit* width, QLineEdit* height);

    // A size as typed: the whole text one number in C notation (sign, decimals, exponent, or
    // hexadecimal), finite and below 2^63 in magnitude; nothing otherwise.
    static std::optional<double> readNumber(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();
    void sync();

    AllInOneModel& m_model;
    QLineEdit* m_width;
    QLineEdit* m_height;
    bool m_shown = false;
};

} // namespace pelmot
