/*
 * Supplies the fixed list of two-colour gradients that a background fill refers to by index.
 */
#include "AnnotateEditor/BackgroundSettings.h"

namespace pelmot {

const std::vector<BackgroundGradient>& BackgroundGradient::builtIn()
{
    // Built once, on the first call. The order matters, because fills store the position: index 0,
    // the default fill, is Sunset.
    static const std::vector<BackgroundGradient> gradients = [] {
        struct Row {
            const char* name;
            const char* first;
            const char* second;
            double angle;
        };
        // The names also serve as the keys the panel translates for its tooltips. An angle of 90
        // runs top to bottom.
        constexpr Row rows[] = {
            {"Sunset", "#FF7E5F", "#FEB47B", 45}, {"Ocean", "#2193B0", "#6DD5ED", 45},
            {"Violet", "#8E2DE2", "#4A00E0", 45}, {"Peach", "#FFDDE1", "#EE9CA7", 90},
            {"Mint", "#A8E063", "#56AB2F", 45},   {"Night", "#232526", "#414345", 90},
            {"Candy", "#FC5C7D", "#6A82FB", 30},  {"Aurora", "#00C9FF", "#92FE9D", 60},
        };
        std::vector<BackgroundGradient> result;
        for (const Row& row : rows) {
            // The colours are dereferenced unchecked, so each hex string in the table must parse.
            result.push_back({QString::fromLatin1(row.name),
                              {*AnnotationColor::fromHex(QString::fromLatin1(row.first)),
                               *AnnotationColor::fromHex(QString::fromLatin1(row.second))},
                              row.angle});
        }
        return result;
    }();
    return gradients;
}

} // namespace pelmot
