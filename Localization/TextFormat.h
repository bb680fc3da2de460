#pragma once

#include <QString>

#include <initializer_list>
#include <variant>

namespace pelmot {

// One argument of a format text: a text for "%@", an integer for "%d" and "%lld".
using FormatArgument = std::variant<QString, long long>;

// Fills "%@", "%d", "%lld" and "%%" in one pass, arguments in order. The format is never handed to
// printf, and a placeholder that arrives inside an argument stays literal text. A placeholder
// whose argument is missing or of the other kind is left as it stands, so a faulty translation
// shows up instead of crashing.
QString formatText(const QString& format, std::initializer_list<FormatArgument> arguments);

} // namespace pelmot
