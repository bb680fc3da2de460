/*
 * Ties two text fields to the size of the model's rectangle. Return in either field parses both
 * texts and passes the size to the model, while `rectChanged` writes the model's size back into
 * the fields. `m_shown` holds that second path closed until the width field first shows.
 */
#include "Quillmark/Selection/SelectionSizeFields.h"

#include "Quillmark/Selection/AllInOneModel.h"

#include <QEvent>
#include <QLineEdit>

#include <charconv>
#include <cmath>

namespace pelmot {

// As a child of the width field this object is deleted along with it, and its connections end then
// too.
SelectionSizeFields::SelectionSizeFields(AllInOneModel& model, QLineEdit* width, QLineEdit* height)
    : QObject(width)
    , m_model(model)
    , m_width(width)
    , m_height(height)
{
    connect(m_width, &QLineEdit::returnPressed, this, &SelectionSizeFields::apply);
    connect(m_height, &QLineEdit::returnPressed, this, &SelectionSizeFields::apply);
    connect(&m_model, &AllInOneModel::rectChanged, this, [this] {
        if (m_shown)
            sync();
    });
    m_width->installEventFilter(this);
}

bool SelectionSizeFields::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_width && event->type() == QEvent::Show && !m_shown) {
        m_shown = true;
        sync();
    }
    // False lets the event go on to the field, which still has to handle its own showing.
    return false;
}

std::optional<double> SelectionSizeFields::readNumber(const QString& text)
{
    // Characters outside Latin-1 do not survive the round trip, so such text is refused before its
    // bytes are parsed.
    const QByteArray bytes = text.toLatin1();
    if (text.isEmpty() || bytes.size() != text.size() || text != QString::fromLatin1(bytes))
        return std::nullopt;
    const char* first = bytes.constData();
    const char* last = first + bytes.size();
    bool negative = false;
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
    }
    // `from_chars` takes neither a plus sign nor "0x", so both are stripped by hand. "-0x1F"
    // becomes "1F" in hex, 31, and returns -31. A bare "0x" is too short for this branch: it
    // parses as "0" with the "x" left over, and is refused.
    auto format = std::chars_format::general;
    if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
        format = std::chars_format::hex;
        first += 2;
    }
    // A second sign, or one after "0x", is not a number.
    if (first == last || *first == '+' || *first == '-')
        return std::nullopt;
    double value = 0;
    // Locale-free: the user's decimal comma never makes "1,5" readable.
    const auto [end, error] = std::from_chars(first, last, value, format);
    if (error != std::errc() || end != last || !std::isfinite(value) || std::abs(value) >= 9223372036854775808.0)
        return std::nullopt;
    return negative ? -value : value;
}

void SelectionSizeFields::apply()
{
    const auto width = readNumber(m_width->text());
    const auto height = readNumber(m_height->text());
    if (!width || !height) {
        // One unreadable field discards both texts and shows the model's size again.
        sync();
        return;
    }
    m_model.resize(Size{*width, *height});
}

void SelectionSizeFields::sync()
{
    const Rect rect = m_model.rect();
    // Fractions are cut, not rounded: 99.9 shows as 99. `setText` does not emit `returnPressed`,
    // so this cannot lead back into `apply`.
    m_width->setText(QString::number(qint64(std::trunc(rect.width()))));
    m_height->setText(QString::number(qint64(std::trunc(rect.height()))));
}

} // namespace pelmot
