#include "Localization/uk/UkrainianTables.h"

namespace pelmot::uk {

namespace {
// Messages of this desktop's own implementation, which the other tables have no row for: the
// recognizers' engine errors, the editor's refusal to save over a file it would damage, the
// recorder's report of a finished recording it could not move into place, the reasons a save folder
// cannot take a capture and where the capture went instead, and the cloud client's
// answers to an unreadable reply, an insecure server address and a desktop without a keyring; and
// the updater's checks of a signed archive and of the install it replaces.
constexpr TextPair table[] = {
    {"Text recognition isn’t available for the language “%@”.", "Розпізнавання тексту недоступне для мови «%@»."},
    {"Text recognition isn’t available.", "Розпізнавання тексту недоступне."},
    {"Text recognition failed.", "Не вдалося розпізнати текст."},
    {"Face detection isn’t available.", "Розпізнавання облич недоступне."},
    {"Face detection failed.", "Не вдалося розпізнати обличчя."},
    {"“%@” holds several images, and saving over it would keep only one. Use Save As… to save a copy.",
     "«%@» містить кілька зображень, і збереження поверх нього залишило б лише одне. Скористайтеся командою «Зберегти як…», щоб зберегти копію."},
    {"The recording couldn’t be moved into place: %@. It is kept at %@.",
     "Не вдалося перемістити запис на його місце: %@. Його збережено в %@."},
    {"The recording is kept at %@.", "Запис збережено в %@."},
    {"The folder “%@” isn’t a full path.", "Тека «%@» задана не повним шляхом."},
    {"“%@” isn’t a folder, or a file stands in its path.", "«%@» не є текою, або на її шляху стоїть файл."},
    {"The folder “%@” is on a read-only disk.", "Тека «%@» розташована на диску лише для читання."},
    {"The disk of the folder “%@” is full.", "Диск теки «%@» заповнений."},
    {"You can’t write into the folder “%@”.", "Ви не можете записувати в теку «%@»."},
    {"The folder “%@” can’t be used.", "Теку «%@» не можна використати."},
    {"Not saved to the export location", "Не збережено в місце експорту"},
    {"The screenshot is kept in the capture history.", "Знімок збережено в історії знімків."},
    {"The recording is kept in the capture history.", "Запис збережено в історії знімків."},
    {"The data couldn’t be read because it isn’t in the correct format.", "Не вдалося прочитати дані, бо вони мають неправильний формат."},
    {"Pelmot Cloud at %@ isn’t a secure address. Use an https address.", "Адреса Pelmot Cloud %@ не захищена. Використайте адресу https."},
    {"This sign-in won’t be remembered: no keyring (Secret Service) answered. Sign in again after Pelmot quits, or start your desktop’s keyring first.",
     "Цей вхід не буде збережено: сховище ключів (Secret Service) не відповідає. Увійдіть знову після виходу з Pelmot або спершу запустіть сховище ключів робочого середовища."},
    {"The update holds an unsafe entry: %@", "Оновлення містить небезпечний запис: %@"},
    {"The update archive can’t be read.", "Не вдається прочитати архів оновлення."},
    {"The update is too large.", "Оновлення завелике."},
    {"The update can’t be written.", "Не вдається записати оновлення."},
    {"The update doesn’t contain Pelmot.", "Оновлення не містить Pelmot."},
    {"The update server answered with status %d.", "Сервер оновлень відповів кодом %d."},
    {"This copy runs outside a Pelmot install folder, so it can’t replace itself.",
     "Ця копія запущена поза текою встановлення Pelmot, тому не може замінити сама себе."},
    {"This copy runs from a development build, which can’t replace itself. Install Pelmot in a folder of your own to get automatic updates.",
     "Ця копія запущена з робочої збірки, яка не може замінити сама себе. Установіть Pelmot у власну теку, щоб отримувати оновлення автоматично."},
    {"The server took too long to answer.", "Сервер не відповів вчасно."},
    {"The server’s answer is too large.", "Відповідь сервера завелика."},
    {"The server sent the request on to an address that isn’t allowed.", "Сервер переспрямував запит на заборонену адресу."},
    {"This copy of Pelmot was installed by the system’s package manager. Update it with the package manager.",
     "Цю копію Pelmot установлено менеджером пакетів системи. Оновлюйте її через менеджер пакетів."},
    {"The installer can’t be started.", "Не вдається запустити встановлювач."},
    // How long ago a capture was made, on the history cards.
    {"now", "зараз"},
    {"yesterday", "учора"},
    {"last week", "минулого тижня"},
    {"last month", "минулого місяця"},
    {"last year", "торік"},
    {"%d minute ago", "%d хвилину тому"},
    {"%d minutes ago [2-4]", "%d хвилини тому"},
    {"%d minutes ago", "%d хвилин тому"},
    {"%d hour ago", "%d годину тому"},
    {"%d hours ago [2-4]", "%d години тому"},
    {"%d hours ago", "%d годин тому"},
    {"%d day ago", "%d день тому"},
    {"%d days ago [2-4]", "%d дні тому"},
    {"%d days ago", "%d днів тому"},
    {"%d week ago", "%d тиждень тому"},
    {"%d weeks ago [2-4]", "%d тижні тому"},
    {"%d weeks ago", "%d тижнів тому"},
    {"%d month ago", "%d місяць тому"},
    {"%d months ago [2-4]", "%d місяці тому"},
    {"%d months ago", "%d місяців тому"},
    {"%d year ago", "%d рік тому"},
    {"%d years ago [2-4]", "%d роки тому"},
    {"%d years ago", "%d років тому"},
    // The camera bubble when no camera is connected.
    {"No camera", "Немає камери"},
    // Sizes under a kilobyte, whose word follows the number.
    {"%d byte", "%d байт"},
    {"%d bytes [2-4]", "%d байти"},
    {"%d bytes", "%d байтів"},
    // "Show in Folder" on a desktop where no file manager opens.
    {"No file manager could be opened.", "Не вдалося відкрити файловий менеджер."},
    {"Open this folder yourself: %@", "Відкрийте цю теку самостійно: %@"},
    {"This desktop has no privacy settings to open. Check that you are in an X11 (Xorg) session; for the camera, that your user is in the “video” group.", "У цьому робочому середовищі немає параметрів приватності, які можна відкрити. Перевірте, що ви в сеансі X11 (Xorg); для камери — що ваш користувач належить до групи «video»."},
};
} // namespace

std::span<const TextPair> ukPlatform() { return table; }

} // namespace pelmot::uk
