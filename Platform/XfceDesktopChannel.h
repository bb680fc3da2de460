#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pelmot::platform {

// The xfce4-desktop settings channel. Through xfconf-query while the tool is installed, since the
// settings daemon writes a change to the channel's file only a while later; else from that file.
class XfceDesktopChannel {
public:
    // `tool`: the path of xfconf-query, empty when it is not installed. `file`: the channel's XML.
    XfceDesktopChannel(QString tool, QString file);
    // The one this session's desktop uses.
    static const XfceDesktopChannel& system();

    // The value of `property` ("/backdrop/screen0/…"): its text, or one text per item of an
    // array; nothing when the property is not set or the channel cannot be read.
    std::optional<QStringList> value(const QString& property) const;

private:
    std::optional<QStringList> queried(const QString& property) const;
    std::optional<QStringList> stored(const QString& property) const;

    QString m_tool;
    QString m_file;
};

} // namespace pelmot::platform
