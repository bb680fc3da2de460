#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

namespace pelmot {

// Asks whether a command another program sent may run. Cancel is the default button, so Return
// cancels; everything shown is plain text with invisible and direction-changing characters made
// visible, so a crafted path cannot pass for another one. A path too long for the screen is shown
// cut in the middle, so both its start and its file name stay in view; copying takes all of it.
class UrlCommandConfirmation : public QDialog {
    Q_OBJECT
public:
    UrlCommandConfirmation(const QString& displayName, const std::optional<QString>& filePath, QWidget* parent = nullptr);

    QString messageText() const;
    QString informativeText() const;

    // Shows the dialog modally without waiting for it, once no selection's overlay covers the
    // screens; `answer` gets true only when the user chose "Allow".
    static void ask(const QString& displayName, const std::optional<QString>& filePath,
                    std::function<void(bool allowed)> answer);

    // Replaces control characters and bidirectional formatting characters with "\u{XXXX}".
    static QString escapedForDisplay(const QString& text);

private:
    QString m_message;
    QString m_informative;
};

} // namespace pelmot
