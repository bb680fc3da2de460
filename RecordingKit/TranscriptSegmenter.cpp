/*
 * Groups recognised words into timed segments. Words gather in a pending list, and each new word
 * first decides whether that list is closed: after a long pause, after a sentence that has lasted
 * long enough, or when the word would stretch the segment too far. Closing joins the texts and
 * takes the times from the first and last word.
 */
#include "RecordingKit/TranscriptSegmenter.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <cmath>

namespace pelmot::TranscriptSegmenter {

namespace {

// Line breaks are words of their own to the recogniser, so only spaces and tabs are trimmed.
bool isSpace(QChar c)
{
    return c.category() == QChar::Separator_Space || c == u'\t';
}

QString trimmed(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isSpace(text[from]))
        ++from;
    while (to > from && isSpace(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

QString lastGrapheme(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    const qsizetype end = finder.position();
    const qsizetype start = finder.toPreviousBoundary();
    // No previous boundary means empty text.
    return start < 0 ? QString() : text.mid(start, end - start);
}

bool endsSentence(const QString& text)
{
    // Whole graphemes are compared, so a full stop carrying a combining mark does not count, nor
    // one followed by a closing quote.
    const QString last = lastGrapheme(text);
    return last == u"." || last == u"!" || last == u"?" || last == QString(QChar(0x2026));
}

double hundredths(double seconds)
{
    return std::round(seconds * 100) / 100;
}

} // namespace

std::vector<Transcript::Segment> segments(const std::vector<Word>& words, double gap, double soft, double hard)
{
    std::vector<Transcript::Segment> result;
    // Points into the caller's `words`, so the loop below must go by reference.
    std::vector<const Word*> pending;
    const auto flush = [&] {
        if (pending.empty())
            return;
        QStringList texts;
        for (const Word* word : pending)
            texts << word->text;
        const QString text = trimmed(texts.join(u' '));
        if (!text.isEmpty()) {
            const double start = pending.front()->start;
            const double end = std::max(pending.back()->start + pending.back()->duration, start);
            result.push_back({hundredths(start), hundredths(end), text});
        }
        pending.clear();
    };
    for (const Word& word : words) {
        if (trimmed(word.text).isEmpty())
            continue;
        // A single word longer than `hard` still forms a segment, since the limits are tested only
        // against pending words.
        if (!pending.empty()) {
            const double first = pending.front()->start;
            const Word& last = *pending.back();
            const double lastEnd = last.start + last.duration;
            // Take limits of 0.8, 6 and 12 and a first word at 0. A last word ending at 5.0 and a
            // new one at 5.9 make a pause; a full stop ending at 6.2 closes a sentence; a new word
            // ending at 12.3 is too long.
            const bool pause = word.start - lastEnd > gap;
            const bool sentence = endsSentence(last.text) && lastEnd - first >= soft;
            const bool tooLong = word.start + word.duration - first > hard;
            if (pause || sentence || tooLong)
                flush();
        }
        pending.push_back(&word);
    }
    flush();
    return result;
}

} // namespace pelmot::TranscriptSegmenter
