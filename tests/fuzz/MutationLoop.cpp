#include "fuzz/MutationLoop.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <unistd.h>

// A sanitizer's report ends the process by the sanitizer's own hand and says so only through this
// callback.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define PELMOT_FUZZ_SANITIZER_CALLBACK 1
#endif

namespace pelmot::fuzz {

namespace {

// What the crash handlers may touch: plain memory, set up before each input runs.
QByteArray current;
char crashPath[4096];
// A sanitizer that aborts after its report comes through the abort handler as well.
volatile sig_atomic_t inputKept = 0;

void keepCurrentInput()
{
    if (inputKept)
        return;
    inputKept = 1;
    const int fd = ::open(crashPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    for (qsizetype written = 0; written < current.size();) {
        const ssize_t n = ::write(fd, current.constData() + written, size_t(current.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    ::close(fd);
    static const char note[] = "\nThe input that broke the decoder was kept in ";
    [[maybe_unused]] auto ignored = ::write(STDERR_FILENO, note, sizeof note - 1);
    ignored = ::write(STDERR_FILENO, crashPath, std::strlen(crashPath));
    ignored = ::write(STDERR_FILENO, "\n", 1);
}

void onFatalSignal(int signal)
{
    keepCurrentInput();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Every way a decoder can end the process keeps the input: a check of the driver's own aborts, a
// sanitizer reports (and handles the crash signals itself, its report keeping the stack), a crash
// nobody else handles raises its signal. A handler already in place is the sanitizer's and stays.
void keepInputOnEveryFailure()
{
#ifdef PELMOT_FUZZ_SANITIZER_CALLBACK
    __sanitizer_set_death_callback(keepCurrentInput);
#endif
    // A decoder that overflows its stack still leaves room for the handler to run.
    static char alternateStack[1 << 16];
    stack_t existing{};
    if (::sigaltstack(nullptr, &existing) == 0 && (existing.ss_flags & SS_DISABLE) != 0) {
        const stack_t own{.ss_sp = alternateStack, .ss_flags = 0, .ss_size = sizeof alternateStack};
        ::sigaltstack(&own, nullptr);
    }
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction present {};
        if (::sigaction(signal, nullptr, &present) != 0 || present.sa_handler != SIG_DFL)
            continue;
        struct sigaction keep {};
        keep.sa_handler = onFatalSignal;
        keep.sa_flags = SA_ONSTACK;
        sigemptyset(&keep.sa_mask);
        ::sigaction(signal, &keep, nullptr);
    }
}

class Mutator {
public:
    Mutator(const Target& target, quint64 seed) : m_target(target), m_random(seed) {}

    QByteArray next()
    {
        QByteArray input = pick(m_target.seeds);
        const int changes = 1 + int(below(8));
        for (int i = 0; i < changes; ++i)
            mutate(input);
        return input;
    }

private:
    quint64 below(quint64 bound) { return bound == 0 ? 0 : m_random() % bound; }

    const QByteArray& pick(const std::vector<QByteArray>& list) { return list[below(list.size())]; }

    qsizetype position(const QByteArray& input) { return qsizetype(below(quint64(input.size()) + 1)); }

    void mutate(QByteArray& input)
    {
        static const quint32 edges[] = {0, 1, 0x7f, 0x80, 0xff, 0x7fff, 0x8000, 0xffff, 0x7fffffff, 0x80000000,
                                        0xfffffffe, 0xffffffff};
        switch (below(8)) {
        case 0: // flip a bit
            if (!input.isEmpty())
                input[position(input) % input.size()] ^= char(1 << below(8));
            break;
        case 1: // a random byte
            if (!input.isEmpty())
                input[position(input) % input.size()] = char(below(256));
            break;
        case 2: { // cut a run out
            const qsizetype at = position(input);
            input.remove(at, qsizetype(below(quint64(input.size() - at) + 1)));
            break;
        }
        case 3: { // copy a run elsewhere
            const qsizetype from = position(input);
            const QByteArray run = input.mid(from, qsizetype(below(64) + 1));
            input.insert(position(input), run);
            break;
        }
        case 4: { // a number at its limits, in either byte order, over what is there
            const quint32 value = edges[below(std::size(edges))];
            const int width = 1 << below(3);
            const bool bigEndian = below(2) != 0;
            QByteArray bytes(width, '\0');
            for (int i = 0; i < width; ++i)
                bytes[bigEndian ? width - 1 - i : i] = char(value >> (8 * i));
            const qsizetype at = position(input);
            input.replace(at, std::min<qsizetype>(width, input.size() - at), bytes);
            break;
        }
        case 5: // a token of the format
            if (!m_target.tokens.empty())
                input.insert(position(input), pick(m_target.tokens));
            break;
        case 6: { // splice in a piece of another seed
            const QByteArray& other = pick(m_target.seeds);
            const qsizetype from = qsizetype(below(quint64(other.size()) + 1));
            input.insert(position(input), other.mid(from, qsizetype(below(256) + 1)));
            break;
        }
        case 7: // cut the end off
            input.truncate(position(input));
            break;
        }
    }

    const Target& m_target;
    std::mt19937_64 m_random;
};

QByteArray readFile(const char* path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void keepFilesInMemory()
{
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
}

std::vector<QByteArray> jsonTokens()
{
    return {"{", "}", "[", "]", ":", ",", "\"", "\\", "\\u0000", "\\ud800", "null", "true", "false", "-0", "1e999",
            "-1e999", "9007199254740993", "18446744073709551616", "-9223372036854775809", "0.5", "NaN",
            "\"\"", "{}", "[]", "\xc3", "\xf0\x9f\x98\x80", QByteArray(1, '\0')};
}

int run(int argc, char** argv, Target target)
{
    QCoreApplication application(argc, argv);
    qint64 seconds = 30;
    qint64 runs = -1;
    quint64 seed = quint64(QDateTime::currentMSecsSinceEpoch());
    std::vector<const char*> replays;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument = argv[i];
        if (argument == "--seconds" && i + 1 < argc)
            seconds = QByteArray(argv[++i]).toLongLong();
        else if (argument == "--runs" && i + 1 < argc)
            runs = QByteArray(argv[++i]).toLongLong();
        else if (argument == "--seed" && i + 1 < argc)
            seed = QByteArray(argv[++i]).toULongLong();
        else
            replays.push_back(argv[i]);
    }
    // Logging from a decoder that refuses an input is expected by the thousand.
    qputenv("QT_LOGGING_RULES", "*=false");
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));

    const QByteArray folder = qEnvironmentVariableIsSet("PELMOT_FUZZ_OUT") ? qgetenv("PELMOT_FUZZ_OUT") : QByteArray(".");
    std::snprintf(crashPath, sizeof crashPath, "%s/%s-crash-%llu.bin", folder.constData(), target.name,
                  static_cast<unsigned long long>(seed));
    keepInputOnEveryFailure();

    if (!replays.empty()) {
        for (const char* path : replays) {
            current = readFile(path);
            target.decode(current);
        }
        std::printf("%s: %zu inputs replayed without a fault\n", target.name, replays.size());
        return 0;
    }

    std::printf("%s: seed %llu\n", target.name, static_cast<unsigned long long>(seed));
    std::fflush(stdout);
    for (const QByteArray& input : target.seeds) {
        current = input;
        target.decode(current);
    }
    Mutator mutator(target, seed);
    QElapsedTimer clock;
    clock.start();
    qint64 done = 0;
    while (runs >= 0 ? done < runs : clock.elapsed() < seconds * 1000) {
        current = mutator.next();
        target.decode(current);
        ++done;
    }
    std::printf("%s: %lld inputs in %.1f s without a fault\n", target.name, static_cast<long long>(done),
                double(clock.elapsed()) / 1000);
    return 0;
}

} // namespace pelmot::fuzz
