#pragma once

#include <QString>

#include <vector>

namespace pelmot {

enum class SensitiveKind { email, phone, card, iban, apiKey, secretURL };

// The case name: "email", "secretURL"…
QString rawValue(SensitiveKind kind);

// Half-open span [start, end) of UTF-16 positions in the text that was searched; meaningless for
// any other text.
struct TextRange {
    qsizetype start = 0;
    qsizetype end = 0;
    bool operator==(const TextRange&) const = default;
};

struct SensitiveMatch {
    SensitiveKind kind = SensitiveKind::email;
    TextRange range;
    bool operator==(const SensitiveMatch&) const = default;
};

// Finds what a user would not want to publish in one line of recognised text. Expressions find
// candidates and a validator per kind rejects look-alikes. Keeps no state but its compiled
// expressions, so it may be called from any thread.
namespace SensitiveTextDetector {

// Sorted by start, never overlapping: where kinds compete for the same characters, secret links
// win over e-mail addresses, then keys, bank accounts, card numbers and telephone numbers.
std::vector<SensitiveMatch> matches(const QString& line);

// Ranges of one kind that passed its validator, in the order found; they may overlap.
std::vector<TextRange> candidates(SensitiveKind kind, const QString& text);

// A link with credentials, a secret query or fragment parameter, or (without query) a path piece
// that looks like a secret.
bool isSecretURL(const QString& link);
// Long, mixing letters and numbers, and random enough to be generated rather than written.
bool looksLikeSecret(const QString& text);
// Country length (where known) and the mod-97 check; spaces are ignored.
bool isValidIBAN(const QString& text);
bool isPhone(const QString& text);
// The card check digit over digit values, last digit being the check digit.
bool luhn(const std::vector<int>& digits);
// The same over a text, which may hold nothing but digits, white space and hyphens.
bool luhn(const QString& text);
// The decimal value of every character that has one, of any script, in order.
std::vector<int> digits(const QString& text);
// Shannon entropy of the text's characters, in bits per character; 0 for an empty text.
double entropy(const QString& text);

} // namespace SensitiveTextDetector

} // namespace pelmot
