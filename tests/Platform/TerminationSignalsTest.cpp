// ctest-labels: unit
#include "Platform/TerminationSignals.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

using namespace pelmot;

namespace {

// Signal number formerHandler last caught, 0 for none; volatile sig_atomic_t is a type a handler
// may write while the test body reads it.
volatile sig_atomic_t formerHandlerRan = 0;

void formerHandler(int signal) { formerHandlerRan = signal; }

class TerminationSignalsTest : public ::testing::TestWithParam<int> {};

// A signal that went on to its default action would end this test program, and so fail the test.
TEST_P(TerminationSignalsTest, EachArrivesOnTheEventLoopAndTheFormerHandlingComesBackAfter)
{
    const int signal = GetParam();
    struct sigaction former {};
    former.sa_handler = formerHandler;
    sigemptyset(&former.sa_mask);
    struct sigaction outside {};
    ASSERT_EQ(::sigaction(signal, &former, &outside), 0);

    {
        // Built once formerHandler is in place, so that is the handling the end of this block has
        // to bring back.
        platform::TerminationSignals terminationSignals;
        QSignalSpy received(&terminationSignals, &platform::TerminationSignals::received);
        ASSERT_EQ(std::raise(signal), 0);
        // raise() returns only after the handler has run, so two signals are pending before the
        // event loop turns, and both must be delivered, not merged into one.
        ASSERT_EQ(std::raise(signal), 0);
        EXPECT_TRUE(received.isEmpty()) << "delivered on the event loop, not in the handler";
        ASSERT_TRUE(test::waitUntil([&] { return received.size() == 2; }));
        EXPECT_EQ(received.at(0).at(0).toInt(), signal);
        EXPECT_EQ(formerHandlerRan, 0);
    }

    ASSERT_EQ(std::raise(signal), 0);
    EXPECT_EQ(formerHandlerRan, signal);
    // The next signal's run shares this variable and expects 0 while its own object is alive.
    formerHandlerRan = 0;
    ::sigaction(signal, &outside, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalsTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT));

} // namespace
