#pragma once

#include <QString>

#include <optional>

class QDialog;

namespace pelmot {

// The modal prompt that lets the user name a capture before it is written.
namespace NamePrompt {

// The chosen base name: the typed text with white space other than line breaks trimmed, or `defaultName` when that
// leaves nothing; nothing when the user cancelled. The caller adds suffixes, extension and
// uniqueness.
std::optional<QString> ask(const QString& defaultName);

// The answer of a confirmed prompt whose field holds `typed`.
QString chosenName(const QString& typed, const QString& defaultName);

} // namespace NamePrompt

} // namespace pelmot
