#include "Localization/uk/UkrainianTables.h"

namespace pelmot::uk {

namespace {
// Messages of this desktop's own implementation, which the other tables have no row for: the
// recognizers' engine errors, the editor's refusal to save over a file it would damage and the
// recorder's report of a finished recording it could not move into place.
constexpr TextPair table[] = {
    {"Text recognition isn’t available for the language “%@”.", "Розпізнавання тексту недоступне для мови «%@»."},
    {"Text recognition isn’t available.", "Розпізнавання тексту недоступне."},
    {"Text recognition failed.", "Не вдалося розпізнати текст."},
    {"Face detection isn’t available.", "Розпізнавання облич недоступне."},
    {"Face detection failed.", "Не вдалося розпізнати обличчя."},
    {"“%@” holds several images, and saving over it would keep only one. Use Save As… to save a copy.",
     "«%@» містить кілька зображень, і збереження поверх нього залишило б лише одне. Скористайтеся командою «Зберегти як…», щоб зберегти копію."},
    {"“%@” can’t be written in its own format. Use Save As… to save it as PNG or JPEG.",
     "«%@» не можна записати в його власному форматі. Скористайтеся командою «Зберегти як…», щоб зберегти його як PNG або JPEG."},
    {"The recording couldn’t be moved into place: %@. It is kept at %@.",
     "Не вдалося перемістити запис на його місце: %@. Його збережено в %@."},
};
} // namespace

std::span<const TextPair> ukPlatform() { return table; }

} // namespace pelmot::uk
