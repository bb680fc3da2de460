#pragma once

#include <QString>

#include <string_view>

// The text of a window's text property (its title, say), decoded as the property's type says it
// is encoded.
namespace pelmot::platform::x11 {

enum class TextEncoding {
    utf8,
    // STRING: ISO Latin-1.
    latin1,
    // COMPOUND_TEXT: what Xlib writes when a program sets its title in a locale whose characters
    // Latin-1 lacks (an older program's Cyrillic title, say).
    compoundText,
};

// `bytes` read as `encoding`; empty when they cannot be converted.
QString decodeText(std::string_view bytes, TextEncoding encoding);

} // namespace pelmot::platform::x11
