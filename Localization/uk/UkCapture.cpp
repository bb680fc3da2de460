/*
 * Supplies the Ukrainian rows for capture options, capture errors and the history view. L10n::uk
 * copies rows like these into a hash keyed by the English text, and L searches that hash when the
 * interface is Ukrainian. A key must match the caller's text character for character, down to the
 * curly apostrophe in "Can’t" and the final full stop; after a miss the English text is shown.
 * Placeholders are filled after the lookup, so a translation has to carry the same ones as its
 * key, as "Can’t write %@." does.
 */
#include "Localization/uk/UkrainianTables.h"

namespace pelmot::uk {

namespace {
// Texts of the capture and history libraries: option titles, capture errors, history filters.
constexpr TextPair table[] = {
    {"Date", "Дата"},
    {"Time", "Час"},
    {"Year", "Рік"},
    {"Month", "Місяць"},
    {"Day", "День"},
    {"Hour", "Година"},
    {"Minute", "Хвилина"},
    {"Second", "Секунда"},
    {"App name", "Назва програми"},
    {"Type", "Тип"},
    {"Counter", "Лічильник"},
    {"Original", "Оригінал"},
    {"Optimized for sharing", "Оптимізовано для поширення"},
    {"Close", "Закрити"},
    {"Save and Close", "Зберегти й закрити"},
    {"File & Image (default)", "Файл і зображення (типово)"},
    {"Image only", "Лише зображення"},
    {"File only", "Лише файл"},
    {"Left", "Ліворуч"},
    {"Right", "Праворуч"},
    {"Active screen", "Активний екран"},
    {"Main screen", "Головний екран"},
    {"Extra small", "Дуже малий"},
    {"Small", "Малий"},
    {"Medium", "Середній"},
    {"Large", "Великий"},
    {"Extra large", "Дуже великий"},
    {"Never", "Ніколи"},
    {"1 day", "1 день"},
    {"3 days", "3 дні"},
    {"1 week", "1 тиждень"},
    {"1 month", "1 місяць"},
    {"Forever", "Завжди"},
    {"No frames to write.", "Немає кадрів для запису."},
    {"Can’t write %@.", "Не вдається записати %@."},
    {"The recording is empty.", "Запис порожній."},
    {"Can’t convert the recording to GIF.", "Не вдається перетворити запис на GIF."},
    {"Can’t create GIF encoder.", "Не вдається створити кодувальник GIF."},
    {"The selected area isn’t on any display.", "Вибрана область не лежить на жодному дисплеї."},
    {"The selected area is empty.", "Вибрана область порожня."},
    {"The window is no longer on screen.", "Вікна вже немає на екрані."},
    // The error alert offers the privacy settings when a message carries "дозв", so both texts must keep it.
    {"Screen Recording permission is needed: Pelmot captures the screen only in an X11 session. Log out and choose an X11 (Xorg) session, then try again.", "Потрібен дозвіл на запис екрана: Pelmot знімає екран лише в сеансі X11. Вийдіть і виберіть сеанс X11 (Xorg), а потім спробуйте ще раз."},
    {"Can’t create %@ encoder.", "Не вдається створити кодувальник %@."},
    {"Can’t encode %@ image.", "Не вдається закодувати зображення %@."},
    {"Images (%@)", "Зображення (%@)"},
    {"All", "Усі"},
    {"Screenshots", "Знімки екрана"},
    {"Videos", "Відео"},
    {"GIFs", "GIF"},
    {"Search app, window or file name", "Пошук за програмою, вікном чи назвою файлу"},
    {"Clear search", "Очистити пошук"},
    {"Open", "Відкрити"},
    {"Show in Folder", "Показати в теці"},
    {"Remove from History", "Вилучити з історії"},
    {"VIDEO", "ВІДЕО"},
    {"No captures yet.", "Знімків ще немає."},
    {"No captures match “%@”.", "Немає знімків за запитом «%@»."},
    {"No screenshots in history.", "В історії немає знімків екрана."},
    {"No videos in history.", "В історії немає відео."},
    {"No GIFs in history.", "В історії немає GIF."},
};
} // namespace

// The span points into the table above, which lives as long as the program, so no row is copied
// here. Rows such as "Original" also stand in the recording table; the merged hash keeps one row
// for an English text, the one inserted last.
std::span<const TextPair> ukCapture() { return table; }

} // namespace pelmot::uk
