/*
 * Searches a line for six kinds of sensitive text and returns non-overlapping ranges. matches()
 * asks candidates() for one kind after another, in order of precedence, and drops a range that
 * touches characters already claimed. candidates() runs the kind's expression and, except for
 * e-mail addresses and known key formats, passes each hit to a checker such as isPhone or
 * isValidIBAN. Card and account hits may be shortened before they pass. The checkers rest on
 * digits(), luhn() and entropy(), and the expressions are built once, on first use, and then
 * shared.
 */
#include "AnnotateEditor/SensitiveTextDetector.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace pelmot {

// The switch has no default, so a compiler can warn when a new kind is left out. A value outside
// the enum gives a null string.
QString rawValue(SensitiveKind kind)
{
    switch (kind) {
    case SensitiveKind::email: return QStringLiteral("email");
    case SensitiveKind::phone: return QStringLiteral("phone");
    case SensitiveKind::card: return QStringLiteral("card");
    case SensitiveKind::iban: return QStringLiteral("iban");
    case SensitiveKind::apiKey: return QStringLiteral("apiKey");
    case SensitiveKind::secretURL: return QStringLiteral("secretURL");
    }
    return {};
}

namespace SensitiveTextDetector {

namespace {

// Query and fragment parameter names whose values grant access on their own.
constexpr const char* secretParamNames[] = {
    "token",     "access_token",     "refresh_token",    "id_token", "auth",      "authorization", "key",
    "api_key",   "apikey",           "secret",           "client_secret", "password", "pass",     "pwd",
    "sig",       "signature",        "x-amz-signature",  "x-amz-credential", "session", "sessionid",
    "session_id", "sid",             "code",             "otp",      "jwt",       "invite",        "hash",
};

// The set is filled on the first call, and the language makes that initialisation thread-safe.
// Names must be lower case, because isSecretURL lower-cases the link before looking them up.
const QSet<QString>& secretParams()
{
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const char* name : secretParamNames)
            set.insert(QString::fromLatin1(name));
        return set;
    }();
    return names;
}

// Account number lengths fixed by the international registry; accounts of other countries get the
// checksum alone.
struct IbanLength {
    const char* country;
    // Counts the whole number without spaces, including the country letters and the two check
    // digits.
    int length;
};
constexpr IbanLength ibanLengths[] = {
    {"UA", 29}, {"PL", 28}, {"DE", 22}, {"GB", 22}, {"FR", 27}, {"IT", 27}, {"ES", 24},
    {"NL", 18}, {"BE", 16}, {"AT", 20}, {"CH", 21}, {"CZ", 24}, {"SK", 24}, {"LT", 20},
    {"LV", 21}, {"EE", 20}, {"RO", 24}, {"HU", 28}, {"IE", 22}, {"PT", 25}, {"SE", 24},
    {"NO", 15}, {"DK", 18}, {"FI", 18}, {"MD", 24}, {"GE", 22}, {"TR", 26},
};

// Key formats whose prefixes their issuers publish, so a key is recognised by its shape even when
// it is too short or too regular for the entropy test.
constexpr const char* knownKeyFormats[] = {
    // model services' secret keys, with their project and second-issuer sub-prefixes
    R"(sk-(?:proj-|ant-)?[A-Za-z0-9_-]{20,})",
    // payment secret, publishable and restricted keys
    R"((?:sk|pk|rk)_(?:live|test)_[A-Za-z0-9]{16,})",
    // code-hosting personal, OAuth, user-to-server, server-to-server and refresh tokens
    R"(gh[pousr]_[A-Za-z0-9]{30,})",
    // the same host's fine-grained personal access tokens
    R"(github_pat_[A-Za-z0-9_]{30,})",
    // team-chat bot, app, user, refresh, session and configuration tokens
    R"(xox[abeprs]-[A-Za-z0-9-]{10,})",
    // cloud access-key identifiers
    R"(AKIA[0-9A-Z]{16})",
    // a second cloud's API keys
    R"(AIza[0-9A-Za-z_-]{35})",
    // a second code host's personal access tokens
    R"(glpat-[0-9A-Za-z_-]{20,})",
    // signed web tokens: header and payload both start with the encoding of `{"`
    R"(eyJ[A-Za-z0-9_-]{8,}\.eyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,})",
};

// With Unicode properties on, \d, \w and \b also cover other scripts: a Cyrillic letter counts as
// a word character, and digits() can read the non-Latin digits that \d lets through.
QRegularExpression compiled(const QString& pattern, bool caseInsensitive = false)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (caseInsensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression expression(pattern, options);
    // Compiled now, while one thread owns it, so that matching from several threads only reads.
    expression.optimize();
    Q_ASSERT(expression.isValid());
    return expression;
}

// Joins the patterns with "|" but adds no group, so the caller must wrap the result, as knownKey
// does; otherwise its leading \b would bind to the first pattern alone.
template <std::size_t N>
QString alternatives(const char* const (&patterns)[N])
{
    QStringList list;
    for (const char* pattern : patterns)
        list.append(QString::fromLatin1(pattern));
    return list.join(u'|');
}

struct Expressions {
    QRegularExpression email = compiled(QStringLiteral(R"([A-Z0-9._%+-]+@[A-Z0-9-]+(?:\.[A-Z0-9-]+)*\.[A-Z]{2,})"), true);
    QRegularExpression link = compiled(QStringLiteral(R"(\b(?:https?://|www\.)[^\s<>"']+)"), true);
    QRegularExpression knownKey = compiled(QStringLiteral(R"(\b(?:)") + alternatives(knownKeyFormats) + u')');
    // The look-arounds use the same character set as the body, so a run is taken whole or not at
    // all and a long one is never cut into pieces.
    QRegularExpression genericToken =
        compiled(QStringLiteral(R"((?<![A-Za-z0-9_\-+/=])[A-Za-z0-9_\-+/=]{24,}(?![A-Za-z0-9_\-+/=]))"));
    // Four leading characters plus 11 to 30 more give 15 to 34, the limits isValidIBAN applies.
    // Only capitals match here.
    QRegularExpression iban = compiled(QStringLiteral(R"(\b[A-Z]{2}\d{2}(?: ?[A-Z0-9]){11,30}\b)"));
    // One digit plus 12 to 18 more gives 13 to 19, with at most one space or hyphen between
    // neighbours.
    QRegularExpression card = compiled(QStringLiteral(R"((?<![\d-])\d(?:[ -]?\d){12,18}(?![\d-]))"));
    // Deliberately loose: it fixes only the permitted characters and a minimum length, and isPhone
    // counts the digits.
    QRegularExpression phone = compiled(QStringLiteral(R"((?<![\w+])\+?\(?\d[\d(). -]{6,}\d(?!\w))"));

    static const Expressions& shared()
    {
        static const Expressions expressions;
        return expressions;
    }
};

std::vector<TextRange> ranges(const QRegularExpression& expression, const QString& text)
{
    std::vector<TextRange> found;
    auto it = expression.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        found.push_back({match.capturedStart(), match.capturedEnd()});
    }
    return found;
}

QString textOf(const QString& text, TextRange range) { return text.mid(range.start, range.end - range.start); }

// A hit is kept whole or dropped; unlike trimmedUntilValid, this never tries a shorter piece of
// it.
std::vector<TextRange> validated(const QRegularExpression& expression, const QString& text,
                                 const std::function<bool(const QString&)>& valid)
{
    std::vector<TextRange> found;
    for (const TextRange& range : ranges(expression, text))
        if (valid(textOf(text, range)))
            found.push_back(range);
    return found;
}

// Numbers are often followed by more groups than they own (an expiry date after a card number, a
// currency after an account); dropping trailing groups one at a time finds the number itself.
std::vector<TextRange> trimmedUntilValid(const QRegularExpression& expression, const QString& text,
                                         const std::function<bool(const QString&)>& valid)
{
    // In "4111 1111 1111 1111 12/25" the card expression takes the digits up to "12". Those 18
    // digits have a Luhn sum of 34 and fail; cutting at the last space leaves 16 digits with a sum
    // of 30, which pass.
    std::vector<TextRange> found;
    for (TextRange range : ranges(expression, text)) {
        while (range.end > range.start) {
            if (valid(textOf(text, range))) {
                found.push_back(range);
                break;
            }
            qsizetype separator = range.end - 1;
            while (separator >= range.start && text[separator] != u' ' && text[separator] != u'-')
                --separator;
            // No separator is left to cut at, so the hit is given up. Every cut shortens the
            // range, which guarantees that the loop ends.
            if (separator < range.start)
                break;
            range.end = separator;
        }
    }
    return found;
}

// The length is checked again although the expression limits it, because trimming can leave fewer
// than 13 digits.
bool isCardNumber(const QString& text)
{
    const std::vector<int> values = digits(text);
    return values.size() >= 13 && values.size() <= 19 && luhn(values);
}

// An empty range overlaps nothing, and ranges that merely touch, such as [0, 5) and [5, 9), do not
// overlap.
bool overlaps(TextRange a, TextRange b)
{
    return a.end > a.start && b.end > b.start && a.start < b.end && b.start < a.end;
}

// Swift-like split of "name=value" at the first "=" after a non-empty name: leading "=" are
// skipped, and a missing or empty value leaves no value.
bool isSecretParameter(QStringView parameter)
{
    qsizetype nameStart = 0;
    while (nameStart < parameter.size() && parameter[nameStart] == u'=')
        ++nameStart;
    const qsizetype equals = parameter.indexOf(u'=', nameStart);
    if (equals < 0 || equals + 1 >= parameter.size())
        return false;
    const QString name = parameter.mid(nameStart, equals - nameStart).toString();
    // The endings catch compound names that the list lacks, such as "csrf_token".
    return secretParams().contains(name) || name.endsWith(u"token") || name.endsWith(u"secret")
           || name.endsWith(u"key");
}

bool isHexDigit(char32_t c)
{
    // The escaped ranges are the full-width forms of 0-9, A-F and a-f.
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F')
           || (c >= U'\uFF10' && c <= U'\uFF19') || (c >= U'\uFF21' && c <= U'\uFF26')
           || (c >= U'\uFF41' && c <= U'\uFF46');
}

} // namespace

std::vector<SensitiveMatch> matches(const QString& line)
{
    constexpr std::array priority{SensitiveKind::secretURL, SensitiveKind::email, SensitiveKind::apiKey,
                                  SensitiveKind::iban,      SensitiveKind::card,  SensitiveKind::phone};
    std::vector<SensitiveMatch> accepted;
    // Ranges of the same kind are compared too, so a key found both by its format and by the
    // generic test is reported once, and the known format wins because candidates() lists it
    // first.
    for (SensitiveKind kind : priority)
        for (const TextRange& range : candidates(kind, line))
            if (std::none_of(accepted.begin(), accepted.end(),
                             [&](const SensitiveMatch& match) { return overlaps(match.range, range); }))
                accepted.push_back({kind, range});
    std::stable_sort(accepted.begin(), accepted.end(),
                     [](const SensitiveMatch& a, const SensitiveMatch& b) { return a.range.start < b.range.start; });
    return accepted;
}

std::vector<TextRange> candidates(SensitiveKind kind, const QString& text)
{
    const Expressions& expressions = Expressions::shared();
    switch (kind) {
    case SensitiveKind::email: return ranges(expressions.email, text);
    case SensitiveKind::secretURL: return validated(expressions.link, text, isSecretURL);
    // Known formats are accepted on shape alone; only the generic runs must pass looksLikeSecret.
    // The two lists are appended without merging, so a key can appear twice here.
    case SensitiveKind::apiKey: {
        std::vector<TextRange> found = ranges(expressions.knownKey, text);
        const std::vector<TextRange> generic = validated(expressions.genericToken, text, looksLikeSecret);
        found.insert(found.end(), generic.begin(), generic.end());
        return found;
    }
    case SensitiveKind::phone: return validated(expressions.phone, text, isPhone);
    case SensitiveKind::card: return trimmedUntilValid(expressions.card, text, isCardNumber);
    case SensitiveKind::iban: return trimmedUntilValid(expressions.iban, text, isValidIBAN);
    }
    return {};
}

bool isSecretURL(const QString& link)
{
    const QString text = link.toLower();

    const qsizetype scheme = text.indexOf(u"://");
    if (scheme >= 0) {
        const qsizetype at = text.indexOf(u'@', scheme + 3);
        if (at >= 0) {
            const QStringView credentials = QStringView(text).mid(scheme + 3, at - scheme - 3);
            if (credentials.contains(u':') && !credentials.contains(u'/'))
                return true;
        }
    }

    static const QRegularExpression queryStart(QStringLiteral("[?#]"));
    const qsizetype query = text.indexOf(queryStart);
    if (query >= 0) {
        // "#" separates as well, so in "?a=1#token=x" the fragment becomes a parameter of its own.
        static const QRegularExpression parameterSeparator(QStringLiteral("[&;#]"));
        const QStringList parameters = text.mid(query + 1).split(parameterSeparator, Qt::SkipEmptyParts);
        // This result is final: once a link has a query or fragment, its path is not examined.
        return std::any_of(parameters.begin(), parameters.end(),
                           [](const QString& parameter) { return isSecretParameter(parameter); });
    }

    // Scheme and host come first; a token can only hide in the path after them.
    const QStringList pieces = text.split(u'/', Qt::SkipEmptyParts);
    return pieces.size() >= 3 && std::any_of(pieces.begin() + 2, pieces.end(), looksLikeSecret);
}

bool looksLikeSecret(const QString& text)
{
    // Counting code points makes a character stored as a surrogate pair count once.
    const QList<uint> characters = text.toUcs4();
    if (characters.size() < 24)
        return false;
    int letters = 0;
    int numbers = 0;
    bool upper = false;
    bool lower = false;
    for (const uint c : characters) {
        letters += QChar::isLetter(c);
        numbers += QChar::isNumber(c);
        upper = upper || QChar::isUpper(c);
        lower = lower || QChar::isLower(c);
    }
    if (letters < 4 || numbers < 4)
        return false;
    // Lower-cased identifiers and words are common; in one case only hashes look generated.
    if (!(upper && lower)
        && (characters.size() < 32 || !std::all_of(characters.begin(), characters.end(), isHexDigit)))
        return false;
    // Reaching 3.5 bits takes at least 12 different characters, since log2(11) is about 3.46 and
    // log2(12) about 3.58. Hex in one case tops out at 4 bits for its 16 symbols, so hashes can
    // still pass.
    return entropy(text) >= 3.5;
}

bool isValidIBAN(const QString& text)
{
    const QString iban = QString(text).remove(u' ').toUpper();
    if (iban.size() < 15 || iban.size() > 34)
        return false;
    // Admits only ASCII, with two letters and then two digits in front. The checksum loop below
    // relies on this when it computes c - 'A'.
    for (qsizetype i = 0; i < iban.size(); ++i) {
        const QChar c = iban[i];
        const bool letter = c >= u'A' && c <= u'Z';
        const bool digit = c >= u'0' && c <= u'9';
        if (!(letter || digit) || (i < 2 && !letter) || (i >= 2 && i < 4 && !digit))
            return false;
    }
    const QString country = iban.left(2);
    const auto known = std::find_if(std::begin(ibanLengths), std::end(ibanLengths),
                                    [&](const IbanLength& entry) { return country == QLatin1String(entry.country); });
    // A country missing from the table is not rejected; the general limits and the checksum
    // decide.
    if (known != std::end(ibanLengths) && iban.size() != known->length)
        return false;

    // The checksum reads the number with its first four characters moved to the end and letters
    // valued from A = 10 to Z = 35. A letter adds two decimal digits, hence the factor 100: from
    // 0, "GB" gives 16, then 1611 % 97 = 59. Reducing at every step keeps the value below 10000,
    // so the int cannot overflow.
    const QString rearranged = iban.mid(4) + iban.left(4);
    int remainder = 0;
    for (const QChar c : rearranged) {
        if (c.isDigit())
            remainder = (remainder * 10 + c.digitValue()) % 97;
        else
            remainder = (remainder * 100 + (c.unicode() - u'A' + 10)) % 97;
    }
    return remainder == 1;
}

bool isPhone(const QString& text)
{
    const std::vector<int> values = digits(text);
    if (values.size() < 9 || values.size() > 15)
        return false;
    if (text.contains(u'.') && !text.contains(u'+') && !text.contains(u'('))
        return false;
    // A long number with a valid check digit is taken for a card, not a telephone number. This
    // must come before the tests for separators, which would accept it.
    if (values.size() >= 13 && luhn(values))
        return false;
    if (text.contains(u' ') || text.contains(u'-') || text.contains(u'(') || text.contains(u')'))
        return true;
    if (text.startsWith(u'+'))
        return true;
    // From here on there is neither grouping nor a leading "+", so bare digits need stronger
    // evidence: ten must start with 0 and twelve with "380". Other lengths are refused.
    if (values.size() == 10)
        return values.front() == 0;
    if (values.size() == 12)
        return text.startsWith(u"380");
    return false;
}

bool luhn(const std::vector<int>& digits)
{
    // Without this test an empty list or a lone 0 would sum to 0 and pass.
    if (digits.size() < 2)
        return false;
    int sum = 0;
    bool doubled = false;
    // Walks from the check digit leftwards and doubles every second digit. For 59, the 9 counts as
    // it is and the 5 becomes 10 - 9 = 1, so the sum is 10 and the number is valid.
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int value = *it;
        if (doubled) {
            value *= 2;
            // Subtracting 9 equals adding the two digits of the product: 16 gives 7, as does 1 +
            // 6.
            if (value > 9)
                value -= 9;
        }
        sum += value;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

bool luhn(const QString& text)
{
    const QList<uint> characters = text.toUcs4();
    const auto others = std::count_if(characters.begin(), characters.end(),
                                      [](uint c) { return !QChar::isSpace(c) && c != U'-'; });
    const std::vector<int> values = digits(text);
    // The counts differ as soon as the text holds a character that is not a digit, white space or
    // a hyphen: "41x" has three such characters but two digits.
    return qsizetype(values.size()) == others && luhn(values);
}

std::vector<int> digits(const QString& text)
{
    std::vector<int> values;
    // Iterating over code points lets digits outside the 16-bit range be read, which single QChars
    // could not represent. Characters without a digit value give -1 and are skipped.
    for (const uint c : text.toUcs4()) {
        const int value = QChar::digitValue(c);
        if (value >= 0 && value <= 9)
            values.push_back(value);
    }
    return values;
}

double entropy(const QString& text)
{
    const QList<uint> characters = text.toUcs4();
    if (characters.isEmpty())
        return 0;
    std::map<uint, int> counts;
    for (const uint c : characters)
        ++counts[c];
    double bits = 0;
    const double n = double(characters.size());
    for (const auto& [character, count] : counts) {
        // p is the share of one character: "aabb" has two shares of 0.5, which add 0.5 bits each
        // and give 1, while four different characters give 2.
        const double p = count / n;
        bits -= p * std::log2(p);
    }
    return bits;
}

} // namespace SensitiveTextDetector

} // namespace pelmot
