#include "support/PrivateSoundServer.h"

#include "support/TestEnvironment.h"

#include <QProcessEnvironment>

namespace pelmot::test {

namespace {

QString socketIn(const QTemporaryDir& folder)
{
    return folder.filePath(QStringLiteral("native"));
}

// Asks the server at `address`, or the one PULSE_SERVER names; with `answer`, keeps what it says.
bool ask(const QStringList& arguments, const QString& address = {}, QString* answer = nullptr)
{
    QProcess asked;
    asked.start(QStringLiteral("pactl"),
                (address.isEmpty() ? QStringList() : QStringList{QStringLiteral("-s"), address}) + arguments);
    const bool done = asked.waitForFinished() && asked.exitStatus() == QProcess::NormalExit && asked.exitCode() == 0;
    if (answer)
        *answer = QString::fromLocal8Bit(asked.readAllStandardOutput()).trimmed();
    return done;
}

} // namespace

PrivateSoundServer::PrivateSoundServer(Sink sink)
    : m_previous(qgetenv("PULSE_SERVER"))
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_folder.path());
    // On the session bus it would find the desktop's server holding its name, and leave.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/pelmot-test-bus"));
    m_server.setProcessEnvironment(environment);
    m_ready = launch();
    if (!m_ready)
        return;
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + socketIn(m_folder)).toLocal8Bit());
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

bool PrivateSoundServer::launch()
{
    // The test's clients are taken only once the server is set up, as a desktop's server takes
    // them: one that came sooner would record an output that is not the default one.
    const QString setupSocket = m_folder.filePath(QStringLiteral("setup"));
    const QString setup = QStringLiteral("unix:") + setupSocket;
    // As a desktop without sound hardware has it: a fallback output besides the one played to, and
    // microphones that are other outputs' sound, remapped. One of them hears a steady tone, played
    // by the server itself so that it is there again after a restart, and listened to in short
    // blocks from the start, so that it is heard at once by every capture.
    m_server.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                    QStringLiteral("--load=module-native-protocol-unix socket=%1").arg(setupSocket),
                    QStringLiteral("--load=module-null-sink sink_name=fallback"), QStringLiteral("--load=module-always-sink"),
                    QStringLiteral("--load=module-rescue-streams"),
                    QStringLiteral("--load=module-null-sink sink_name=test_sink"),
                    QStringLiteral("--load=module-null-sink sink_name=micsink"),
                    QStringLiteral("--load=module-remap-source master=micsink.monitor source_name=test_mic"),
                    QStringLiteral("--load=module-null-sink sink_name=tonesink"),
                    QStringLiteral("--load=module-sine sink=tonesink frequency=440"),
                    QStringLiteral("--load=module-loopback source=tonesink.monitor sink=fallback sink_dont_move=true latency_msec=10"),
                    QStringLiteral("--load=module-remap-source master=tonesink.monitor source_name=%1")
                        .arg(QString::fromLatin1(toneInput))});
    return waitUntil([&] { return m_server.state() == QProcess::Running && ask({QStringLiteral("info")}, setup); })
        && ask({QStringLiteral("set-default-sink"), QStringLiteral("test_sink")}, setup)
        && ask({QStringLiteral("set-default-source"), QStringLiteral("test_mic")}, setup)
        // A null output renders far ahead as it starts; stopped and started again, it renders in
        // the short blocks its loopback asks for, and its tone is heard at once.
        && ask({QStringLiteral("suspend-sink"), QStringLiteral("tonesink"), QStringLiteral("1")}, setup)
        && ask({QStringLiteral("suspend-sink"), QStringLiteral("tonesink"), QStringLiteral("0")}, setup)
        && ask({QStringLiteral("load-module"), QStringLiteral("module-native-protocol-unix"),
                QStringLiteral("socket=") + socketIn(m_folder)},
               setup);
}

void PrivateSoundServer::kill()
{
    m_server.kill();
    m_server.waitForFinished();
}

bool PrivateSoundServer::startAgain()
{
    return launch();
}

std::optional<PrivateSoundServer::Input> PrivateSoundServer::plugInput(const QString& name) const
{
    Input input{name, name + QStringLiteral("_voice"), {}};
    if (!ask({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + input.voice})
        || !ask({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                 QStringLiteral("master=%1.monitor").arg(input.voice), QStringLiteral("source_name=") + name},
                {}, &input.module))
        return std::nullopt;
    return input;
}

bool PrivateSoundServer::Input::unplug() const
{
    return ask({QStringLiteral("unload-module"), module});
}

QString PrivateSoundServer::unpluggedInput() const
{
    const auto input = plugInput(QStringLiteral("unplugged_mic"));
    return input && input->unplug() ? input->name : QString();
}

int PrivateSoundServer::programsPlaying()
{
    QString streams;
    if (!ask({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")}, {}, &streams))
        return 0;
    return int(streams.count(QStringLiteral("protocol-native.c")));
}

bool PrivateSoundServer::fallBackToTheOutput() const
{
    return ask({QStringLiteral("set-default-source"), QStringLiteral("test_sink.monitor")});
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
