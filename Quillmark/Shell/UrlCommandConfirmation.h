#pragma once

#include <QDialog>
#include <QString>

#include <optional>

namespace pelmot {

// Asks whether a command another program sent may run. Cancel is the default button, so Return
// cancels; everything shown is plain text with invisible and direction-changing characters made
// visible, so a crafted path cannot pass for another one.
class UrlCommandConfirmation : public QDialog {
    Q_OBJECT
public:
    UrlCommandConfirmation(const QString& displayName, const std::optional<QString>& filePath, QWidget* parent = nullptr);

    QString messageText() const;
    QString informativeText() const;

    // Shows the dialog modally; true only when the user chose "Allow".
    static bool ask(const QString& displayName, const std::optional<QString>& filePath);

    // Replaces control characters and bidirectional formatting characters with "\u{XXXX}".
    static QString escapedForDisplay(const QString& text);

private:
    QString m_message;
    QString m_informative;
};

} // namespace pelmot
