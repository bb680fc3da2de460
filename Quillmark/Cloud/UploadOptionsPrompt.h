#pragma once

#include "Quillmark/Cloud/CloudRecords.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>

class QDialog;

namespace pelmot {

// Asks for the name, tags, access and expiry of one upload before it starts.
namespace UploadOptionsPrompt {

// The expiry choices in days, in the order shown; 0 keeps the item.
inline constexpr std::array<qint64, 7> expiryDays{0, 1, 7, 14, 30, 90, 365};

// What the user left in the prompt's controls.
struct Choices {
    QString name;
    QString tags;
    // Index into "Anyone with the link", "Password protected", "Only me".
    int access = 0;
    QString password;
    // Index into `expiryDays`.
    int expiry = 0;
};

// The name as typed, the tags without empty pieces or surrounding blanks, and the password only
// for the password-protected choice.
CloudUploadOptions options(const Choices& choices);

// Builds the modal prompt; `read` is set to give the current choices. For tests that drive it.
QDialog* makeDialog(const QString& defaultName, std::function<Choices()>& read);

// Runs the prompt; nothing when the user cancels.
std::optional<CloudUploadOptions> ask(const QString& defaultName);

} // namespace UploadOptionsPrompt

} // namespace pelmot
