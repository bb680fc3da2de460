// ctest-labels: unit
#include "Platform/HelperProcess.h"
#include "Platform/ProgramMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

using namespace pelmot::platform;

namespace {

// A helper that sends every message back reversed, and so shows that it ran as its own process.
int reversingHelper(int argc, char** argv)
{
    std::optional<MessageSocket> connection = HelperProcess::socketFromArguments(argc, argv);
    if (!connection)
        return 2;
    while (std::optional<QByteArray> message = connection->receive(qint64(1) << 30)) {
        std::reverse(message->begin(), message->end());
        if (!connection->send(*message))
            return 1;
    }
    return 0;
}
const ProgramMode reversingMode("--reverse-messages-for-test", &reversingHelper);

bool processExists(pid_t process) { return ::kill(process, 0) == 0 || errno != ESRCH; }

} // namespace

TEST(HelperProcessTest, AHelperAnswersOverItsPrivateSocketAndEndsWithItsHandle)
{
    auto helper = HelperProcess::start("--reverse-messages-for-test");
    ASSERT_TRUE(helper) << helper.error().toStdString();
    const pid_t process = (*helper)->processId();
    EXPECT_NE(process, ::getpid());

    // Far more than a socket holds at once, and an empty message after it.
    QByteArray large(8 << 20, '\0');
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char(i * 7 % 251);
    for (const QByteArray& message : {QByteArray("abc"), large, QByteArray()}) {
        ASSERT_TRUE((*helper)->socket().send(message));
        QByteArray expected = message;
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ((*helper)->socket().receive(large.size()), expected);
    }

    helper->reset();
    EXPECT_FALSE(processExists(process)) << "ended and reaped";
}

TEST(HelperProcessTest, AMessageLongerThanTheCallerTakesEndsTheConnection)
{
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    MessageSocket sender(ends[0]);
    MessageSocket receiver(ends[1]);
    ASSERT_TRUE(sender.send(QByteArray(100, 'x')));
    ASSERT_TRUE(sender.send(QByteArray(101, 'y')));
    EXPECT_EQ(receiver.receive(100), QByteArray(100, 'x'));
    EXPECT_EQ(receiver.receive(100), std::nullopt);
    // Out of step after the refused length, the connection is closed rather than read on.
    EXPECT_FALSE(sender.send("z"));
    EXPECT_EQ(receiver.receive(100), std::nullopt);
}

TEST(HelperProcessTest, AHelperThatDiedFailsTheCallInsteadOfRaisingASignal)
{
    auto helper = HelperProcess::start("--reverse-messages-for-test");
    ASSERT_TRUE(helper);
    ::kill((*helper)->processId(), SIGKILL);
    // Whether this fails depends on how soon the end is seen; it must not end the caller.
    (void)(*helper)->socket().send(QByteArray(1 << 20, 'a'));
    EXPECT_EQ((*helper)->socket().receive(1 << 20), std::nullopt);
    EXPECT_FALSE((*helper)->socket().send("b"));
}
