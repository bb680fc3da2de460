#pragma once

#include <QString>
#include <QUrl>

namespace pelmot {

// What the cover that hides the desktop icons shows. Made only through the three factories, so
// that two values of the same kind compare by their payload alone.
class Wallpaper {
public:
    enum class Kind { desktop, color, image };

    static Wallpaper desktop() { return Wallpaper(Kind::desktop, {}, {}); }
    // `hex` is kept as given ("#3A3F47"); a text that is no colour shows as black.
    static Wallpaper color(QString hex) { return Wallpaper(Kind::color, std::move(hex), {}); }
    static Wallpaper image(QUrl url) { return Wallpaper(Kind::image, {}, std::move(url)); }

    Kind kind() const { return m_kind; }
    // Empty unless the kind is `color`.
    const QString& hex() const { return m_hex; }
    // Empty unless the kind is `image`.
    const QUrl& url() const { return m_url; }

    bool operator==(const Wallpaper&) const = default;

private:
    Wallpaper(Kind kind, QString hex, QUrl url)
        : m_kind(kind)
        , m_hex(std::move(hex))
        , m_url(std::move(url))
    {
    }

    Kind m_kind;
    QString m_hex;
    QUrl m_url;
};

} // namespace pelmot
