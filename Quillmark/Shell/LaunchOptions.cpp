/*
 * Reads the command line through independent lookups over the same list. No argument is consumed,
 * so one can count both as a flag's value and as a flag or URL of its own.
 */
#include "Quillmark/Shell/LaunchOptions.h"

#include <cmath>

namespace pelmot {

namespace {
std::optional<QString> valueAfter(const QStringList& arguments, QLatin1String flag)
{
    // The search starts at 1 to pass over the program path; a list without further arguments
    // simply finds nothing.
    const qsizetype index = arguments.indexOf(flag, 1);
    if (index < 0 || index + 1 >= arguments.size())
        return std::nullopt;
    // Taken as it stands, even when it looks like a flag: "--settings-tab --onboarding" gives the
    // tab "--onboarding" and also sets onboarding.
    return arguments.at(index + 1);
}

bool has(const QStringList& arguments, QLatin1String flag) { return arguments.indexOf(flag, 1) >= 0; }
} // namespace

LaunchOptions LaunchOptions::parse(const QStringList& arguments)
{
    LaunchOptions options;
    options.exportIconFolder = valueAfter(arguments, QLatin1String("--export-icon"));
    options.openSettings = has(arguments, QLatin1String("--open-settings"));
    options.settingsTab = valueAfter(arguments, QLatin1String("--settings-tab"));
    options.onboarding = has(arguments, QLatin1String("--onboarding"));
    options.installUpdateWhenReady = has(arguments, QLatin1String("--install-update-when-ready"));
    options.showCardPath = valueAfter(arguments, QLatin1String("--show-card"));
    options.scrollingTestRect = valueAfter(arguments, QLatin1String("--scrolling-test"));
    options.showStatusMenu = has(arguments, QLatin1String(statusMenuTestFlag));
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments.at(i).startsWith(QLatin1String("pelmot:"), Qt::CaseInsensitive))
            options.urls.append(arguments.at(i));
    return options;
}

std::optional<Rect> LaunchOptions::scrollingTestArea(const QString& value)
{
    std::vector<double> numbers;
    for (const QString& piece : value.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const double number = piece.toDouble(&ok);
        if (ok && std::isfinite(number))
            numbers.push_back(number);
    }
    // Counted after the dropping: "10,,20,abc,300,200" still gives 10, 20, 300, 200, while
    // "10,20,300" gives nothing.
    if (numbers.size() != 4)
        return std::nullopt;
    return Rect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

} // namespace pelmot
