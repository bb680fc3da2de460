/*
 * Supplies the Ukrainian rows for the video editor, export, recording and speech recognition. L
 * looks up the whole format text and formatText fills it afterwards, so a translation must keep
 * its key's placeholders in the same order and of the same kinds: "The %@ encoder can’t record at
 * %d×%d." takes one text and then two integers. Arguments are not looked up, so a caller that puts
 * "unknown error" into "The recording failed: %@" has to translate it first. Lower-case rows such
 * as "there is no such file." read as the end of a longer message, after a colon.
 */
#include "Localization/uk/UkrainianTables.h"

namespace pelmot::uk {

namespace {
// Texts of the recording library: the video editor, export options and recording errors.
constexpr TextPair table[] = {
    {"Trim", "Обрізати"},
    {"Mute audio", "Вимкнути звук"},
    {"Save As…", "Зберегти як…"},
    {"Save", "Зберегти"},
    // The card’s words for the same upload, where the plain “Upload” is the settings row’s noun.
    {"action:Upload", "Завантажити в хмару"},
    {"Video Editor — %@", "Відеоредактор — %@"},
    {"%d fps", "%d кадр/с"},
    {"%@ s", "%@ с"},
    {"Format:", "Формат:"},
    {"Size:", "Розмір:"},
    {"Quality:", "Якість:"},
    {"Whole video", "Усе відео"},
    {"Preparing playback…", "Відтворення готується…"},
    {"%@ (edited)", "%@ (змінено)"},
    {"Can’t read the video %@.", "Не вдається прочитати відео %@."},
    {"Original", "Оригінал"},
    {"High", "Висока"},
    {"Medium", "Середня"},
    {"Low", "Низька"},
    // The error alert offers the privacy settings when a message carries "дозв", so both texts must keep it.
    {"Screen Recording permission is needed: Pelmot records the screen only in an X11 session. Log out and choose an X11 (Xorg) session, then try again.", "Потрібен дозвіл на запис екрана: Pelmot записує екран лише в сеансі X11. Вийдіть і виберіть сеанс X11 (Xorg), а потім спробуйте ще раз."},
    {"Microphone access is needed to record your voice. Check that a microphone is connected and not muted in the sound settings.", "Для запису голосу потрібен доступ до мікрофона. Перевірте, що мікрофон під’єднано й не вимкнено в параметрах звуку."},
    {"The video is empty.", "Відео порожнє."},
    {"Can’t create %@.", "Не вдається створити %@."},
    {"Can’t convert the video to GIF.", "Не вдається перетворити відео на GIF."},
    {"This recorder was already started.", "Цей засіб запису вже запущено."},
    {"Not recording.", "Запис не ведеться."},
    {"unknown error", "невідома помилка"},
    {"The recording couldn’t be saved: %@", "Не вдалося зберегти запис: %@"},
    {"The selected area isn’t on any display.", "Вибрана область не лежить на жодному дисплеї."},
    {"The selected area is empty.", "Вибрана область порожня."},
    {"Can’t create %@: %@", "Не вдається створити %@: %@"},
    {"The %@ encoder can’t record at %d×%d.", "Кодувальник %@ не може записувати з роздільністю %d×%d."},
    {"Can’t add an audio track to the recording.", "Не вдається додати до запису звукову доріжку."},
    {"Can’t start writing the video: %@.", "Не вдається почати запис відеофайлу: %@."},
    {"The microphone couldn’t be started: %@", "Не вдалося ввімкнути мікрофон: %@"},
    {"Recording couldn’t start: %@", "Не вдалося почати запис: %@"},
    {"The recording stopped by itself: %@", "Запис зупинився сам: %@"},
    {"The recording failed: %@", "Помилка запису: %@"},
    {"The recording stopped: %@. What was recorded until then is kept as %@.", "Запис зупинено: %@. Записане до того збережено як %@."},
    {"The recording “%@” was cut short; what could be read of it is kept.", "Запис «%@» обірвався; те, що вдалося прочитати, збережено."},
    {"The recording “%@” held no frame and was removed.", "Запис «%@» не містив жодного кадру, тож його вилучено."},
    {"No video was captured. Make sure the selected area is visible and try again.", "Відео не записано. Переконайтеся, що вибрану область видно, і спробуйте ще раз."},
    {"The selected range is empty.", "Вибраний фрагмент порожній."},
    {"%@ has no video.", "%@ не містить відео."},
    {"Can’t read %@", "Не вдається прочитати %@"},
    {"Can’t read %@: %@", "Не вдається прочитати %@: %@"},
    {"it isn’t an MP4 or MOV video.", "це не відео MP4 чи MOV."},
    {"it isn’t a regular file.", "це не звичайний файл."},
    {"there is no such file.", "такого файлу немає."},
    {"the file breaks off before its end", "файл обривається, не дійшовши до кінця"},
    {"Can’t write %@", "Не вдається записати %@"},
    {"Can’t export the video", "Не вдається експортувати відео"},
    {"Can’t finish %@", "Не вдається завершити %@"},
    {"This video’s format can’t be exported.", "Відео в такому форматі не можна експортувати."},
    {"The export was cancelled.", "Експорт скасовано."},
    {"The video can’t be written over itself.", "Відео не можна записати поверх нього самого."},
    {"%d px wide", "%d пікс. завширшки"},
    {"Estimated file size", "Орієнтовний розмір файлу"},
    {"Export with these options and upload to Pelmot Cloud", "Експортувати з цими параметрами й завантажити в Pelmot Cloud"},
    {"Speech recognition isn’t available for this language.", "Розпізнавання мовлення недоступне для цієї мови."},
    {"Speech recognition isn’t available right now.", "Розпізнавання мовлення зараз недоступне."},
    {"Can’t read the sound of %@.", "Не вдається прочитати звук із %@."},
    {"The transcription was cancelled.", "Транскрибування скасовано."},
};
} // namespace

// Hands the rows out as a view of the static table, so they stay valid for the whole run. The key
// "action:Upload" is what L builds from a context named "action" and the text "Upload"; a plain
// lookup of "Upload" does not find this row. In "%@ s" the number has to arrive as text, since an
// integer would leave "%@" standing, while "%d fps" needs an integer. A text that another table
// also lists, such as "Original", takes its word from the table merged later, so a new wording may
// have to go into both.
std::span<const TextPair> ukRecording() { return table; }

} // namespace pelmot::uk
