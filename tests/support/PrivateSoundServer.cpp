#include "support/PrivateSoundServer.h"

#include "support/TestEnvironment.h"

#include <QProcessEnvironment>

namespace pelmot::test {

PrivateSoundServer::PrivateSoundServer(Sink sink)
    : m_previous(qgetenv("PULSE_SERVER"))
{
    const QString socket = m_folder.filePath(QStringLiteral("native"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_folder.path());
    // On the session bus it would find the desktop's server holding its name, and leave.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/pelmot-test-bus"));
    m_server.setProcessEnvironment(environment);
    // As a desktop without sound hardware has it: a fallback output besides the one played to, and
    // a microphone that is another output's sound, remapped.
    m_server.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                    QStringLiteral("--load=module-null-sink"),
                    QStringLiteral("--load=module-native-protocol-unix socket=%1").arg(socket),
                    QStringLiteral("--load=module-always-sink"),
                    QStringLiteral("--load=module-null-sink sink_name=test_sink"),
                    QStringLiteral("--load=module-null-sink sink_name=micsink"),
                    QStringLiteral("--load=module-remap-source master=micsink.monitor source_name=test_mic")});
    const QString address = QStringLiteral("unix:") + socket;
    const auto ask = [&address](const QStringList& arguments) {
        QProcess asked;
        asked.start(QStringLiteral("pactl"), QStringList{QStringLiteral("-s"), address} + arguments);
        return asked.waitForFinished() && asked.exitStatus() == QProcess::NormalExit && asked.exitCode() == 0;
    };
    m_ready = waitUntil([&] { return m_server.state() == QProcess::Running && ask({QStringLiteral("info")}); })
        && ask({QStringLiteral("set-default-sink"), QStringLiteral("test_sink")})
        && ask({QStringLiteral("set-default-source"), QStringLiteral("test_mic")});
    if (!m_ready)
        return;
    qputenv("PULSE_SERVER", address.toLocal8Bit());
    if (sink == Sink::unlistened)
        return;
    // The default capture is of the system's sound, in the recorder's blocks.
    const auto listened = m_listener->start(platform::AudioCaptureSettings{},
                                            [this](const platform::AudioChunk&) { m_heard = true; },
                                            [](const QString&) {});
    m_ready = listened && waitUntil([this] { return m_heard.load(); });
}

PrivateSoundServer::~PrivateSoundServer()
{
    m_listener->stop();
    qputenv("PULSE_SERVER", m_previous);
    m_server.terminate();
    m_server.waitForFinished();
}

QString PrivateSoundServer::unpluggedInput() const
{
    const QString name = QStringLiteral("unplugged_mic");
    QProcess load;
    load.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                                         QStringLiteral("source_name=%1").arg(name)});
    if (!load.waitForFinished() || load.exitCode() != 0)
        return {};
    const QString module = QString::fromLocal8Bit(load.readAllStandardOutput()).trimmed();
    QProcess unload;
    unload.start(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module});
    if (!unload.waitForFinished() || unload.exitCode() != 0)
        return {};
    return name;
}

AbsentSoundServer::AbsentSoundServer()
{
    if (qEnvironmentVariableIsSet("PULSE_SERVER"))
        m_previous = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/pelmot-test-pulse/native");
}

AbsentSoundServer::~AbsentSoundServer()
{
    if (m_previous)
        qputenv("PULSE_SERVER", *m_previous);
    else
        qunsetenv("PULSE_SERVER");
}

} // namespace pelmot::test
