#include "Localization/uk/UkrainianTables.h"

namespace pelmot::uk {

namespace {
// Messages of this desktop's own implementation, which the other tables have no row for: the
// recognizers' engine errors, the editor's refusal to save over a file it would damage, the
// recorder's report of a finished recording it could not move into place, and the cloud client's
// answers to an unreadable reply, an insecure server address and a desktop without a keyring.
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
    {"The data couldn’t be read because it isn’t in the correct format.", "Не вдалося прочитати дані, бо вони мають неправильний формат."},
    {"Pelmot Cloud at %@ isn’t a secure address. Use an https address.", "Адреса Pelmot Cloud %@ не захищена. Використайте адресу https."},
    {"Pelmot can’t keep your sign-in: no keyring (Secret Service) answered. Start your desktop’s keyring and sign in again.",
     "Pelmot не може зберегти вхід: сховище ключів (Secret Service) не відповідає. Запустіть сховище ключів робочого столу й увійдіть знову."},
};
} // namespace

std::span<const TextPair> ukPlatform() { return table; }

} // namespace pelmot::uk
