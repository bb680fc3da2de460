/*
 * Matches captures against a typed query, ignoring case, accents and character width. The query is
 * cut into words once, when the search is built, and each word is folded; the text of a capture is
 * folded the same way for each match, so both sides can be compared as plain substrings. A change
 * to the folding must therefore apply to both.
 */
#include "CaptureHistory/HistorySearch.h"

#include <QStringView>

namespace pelmot {

namespace {

void appendCodePoint(char32_t c, QString& out)
{
    if (QChar::requiresSurrogates(c)) {
        out += QChar(QChar::highSurrogate(c));
        out += QChar(QChar::lowSurrogate(c));
    } else {
        out += QChar(char16_t(c));
    }
}

// Full compatibility decomposition takes wide and narrow forms to their normal ones and splits
// accented letters into letter and mark; the marks are then dropped and the rest case-folded.
// Working per code point keeps plain ASCII, the common case, cheap enough for every keystroke.
void appendFolded(char32_t c, QString& out)
{
    // ASCII has no marks or decompositions, so shifting capitals by 32 is enough: 'A' (65) becomes
    // 'a' (97).
    if (c < 0x80) {
        out += QChar(char16_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
        return;
    }
    if (QChar::category(c) == QChar::Mark_NonSpacing)
        return;
    if (QChar::decompositionTag(c) != QChar::NoDecomposition) {
        const QString parts = QChar::decomposition(c);
        // The parts are folded in turn, since one may be a mark, a capital or decomposable itself:
        // "É" gives "E" and an accent, of which only "e" remains.
        for (const char32_t part : QStringView(parts).toUcs4())
            appendFolded(part, out);
        return;
    }
    const char32_t folded = QChar::toCaseFolded(c);
    // The folded character goes through again in case it decomposes; the recursion ends once
    // folding changes nothing.
    if (folded != c)
        appendFolded(folded, out);
    else
        appendCodePoint(c, out);
}

template <typename Visit>
void forEachCodePoint(QStringView text, Visit visit)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A surrogate without its partner is passed on alone, and the bounds check keeps a high
        // one at the end from reading past the text.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        visit(c);
    }
}

} // namespace

QString foldForSearch(const QString& text)
{
    QString out;
    out.reserve(text.size());
    forEachCodePoint(text, [&out](char32_t c) { appendFolded(c, out); });
    return out;
}

HistorySearch::HistorySearch(const QString& query)
{
    QString word;
    const auto finishWord = [&] {
        // Runs of spaces leave empty words, which are skipped: "Foo  Bár" gives "foo" and "bar".
        if (!word.isEmpty())
            terms.append(foldForSearch(word));
        word.clear();
    };
    forEachCodePoint(query, [&](char32_t c) {
        if (QChar::isSpace(c))
            finishWord();
        else
            appendCodePoint(c, word);
    });
    // No space need follow the last word, so it is finished here.
    finishWord();
}

QString HistorySearch::searchableText(const CaptureMedia& media)
{
    QString text = lastPathComponent(media.url);
    // Line breaks separate the fields. Terms are split at white space, so none can match across
    // two fields.
    if (media.appMetadata) {
        text += QLatin1Char('\n') + media.appMetadata->app;
        text += QLatin1Char('\n') + media.appMetadata->window;
        if (media.appMetadata->bundleID)
            text += QLatin1Char('\n') + *media.appMetadata->bundleID;
    }
    return foldForSearch(text);
}

bool HistorySearch::matches(const CaptureMedia& media) const
{
    if (terms.isEmpty())
        return true;
    const QString text = searchableText(media);
    // Every term must occur, in any order and in any field: "fire png" finds "shot.png" taken in
    // "Firefox".
    for (const QString& term : terms) {
        if (!text.contains(term))
            return false;
    }
    return true;
}

} // namespace pelmot
