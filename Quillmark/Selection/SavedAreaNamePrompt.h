#pragma once

#include "Platform/Geometry.h"

#include <QDialog>
#include <QPointer>

#include <optional>

class QLineEdit;
class QWindow;

namespace pelmot {

// Asks for the name of a new saved area over the selection overlay. The answer is the field's text
// as typed (possibly empty, spaces kept); Cancel gives nothing.
class SavedAreaNamePrompt final : public QDialog {
    Q_OBJECT
public:
    SavedAreaNamePrompt(const Rect& rect, const QString& suggested, QWidget* parent = nullptr);

    // Runs the prompt modally.
    static std::optional<QString> ask(const Rect& rect, const QString& suggested);

    QLineEdit* field() const { return m_field; }
    // The answer once the prompt has ended.
    std::optional<QString> answer() const;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* m_field;
    // The window showing the area when the prompt opened: the overlay, which takes the keyboard back.
    QPointer<QWindow> m_returnTo;
};

} // namespace pelmot
