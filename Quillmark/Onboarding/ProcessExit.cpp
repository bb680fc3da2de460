#include "Quillmark/Onboarding/ProcessExit.h"

#include <QFile>

namespace pelmot::ProcessExit {

QString waitScript(std::chrono::milliseconds interval)
{
    return QStringLiteral("set -f\n"
                          "alive() {\n"
                          "  want=$2\n"
                          "  s=$(cat \"/proc/$1/stat\" 2>/dev/null) || { [ -z \"$want\" ] && kill -0 \"$1\" 2>/dev/null; return; }\n"
                          "  s=${s##*) }\n"
                          "  set -- $s\n"
                          "  [ \"$1\" != Z ] && { [ -z \"$want\" ] || [ \"${20}\" = \"$want\" ]; }\n"
                          "}\n"
                          "while alive \"$1\" \"$2\"; do sleep %1; done\n")
        .arg(QString::number(double(interval.count()) / 1000.0, 'f', 3));
}

QStringList arguments(qint64 pid)
{
    // The process name in the middle may hold spaces and parentheses, so fields are counted from
    // its closing parenthesis: the start time is the 20th after it.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QString start;
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 19)
            start = QString::fromLatin1(fields[19]);
    }
    return {QString::number(pid), start};
}

} // namespace pelmot::ProcessExit
