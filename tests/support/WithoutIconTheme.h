#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

namespace pelmot::test {

// A desktop without an icon theme for as long as it lives: whatever asks the theme for a picture
// gets none. The theme in use before comes back as it ends.
class WithoutIconTheme {
public:
    WithoutIconTheme()
    {
        QIcon::setThemeSearchPaths({});
        QIcon::setThemeName(QStringLiteral("no-such-theme"));
    }
    ~WithoutIconTheme()
    {
        QIcon::setThemeSearchPaths(m_paths);
        QIcon::setThemeName(m_name);
    }
    WithoutIconTheme(const WithoutIconTheme&) = delete;
    WithoutIconTheme& operator=(const WithoutIconTheme&) = delete;

private:
    QStringList m_paths = QIcon::themeSearchPaths();
    QString m_name = QIcon::themeName();
};

} // namespace pelmot::test
