// ctest-labels: net
#include "Quillmark/Shared/BoundedTransfer.h"

#include "support/EndlessServer.h"
#include "support/ProcessMemory.h"
#include "support/TestEnvironment.h"
#include "support/UpdateFeedServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace pelmot;
using Failure = BoundedTransfer::Failure;

namespace {

// Drives BoundedTransfer against local test servers and checks how an exchange ends: stopped by a
// limit, dropped by its owner, or carried through redirects. The helper holds a network manager,
// turns it into the send function a transfer asks for, and runs one transfer inside a coroutine
// that hands back its failure. Each case makes a new network manager, so a connection left open by
// one case can't serve the next. The transfer is a local of its coroutine, so whatever a test
// wants from it must be copied out before the coroutine ends.
struct Exchange {
    QNetworkAccessManager network;

    BoundedTransfer::Send get()
    {
        // Captures this, so the Exchange has to outlive the transfer that holds the function.
        return [this](const QNetworkRequest& request) { return network.get(request); };
    }

    // Runs one exchange the way the application does, inside a coroutine that owns the transfer.
    std::optional<Failure> run(const QUrl& url, TransferLimits limits)
    {
        std::optional<Failure> failure;
        auto exchange = [&]() -> QCoro::Task<void> {
            BoundedTransfer transfer(QNetworkRequest(url), get(), limits, RedirectRule::secureTransport);
            // The task gets a name before it is awaited, because g++ 12 destroys a temporary
            // inside a co_await expression twice.
            auto finishing = transfer.finished();
            co_await finishing;
            // Read while the transfer still exists. An empty optional stands for an exchange
            // without a failure.
            failure = transfer.failure();
        };
        // Turns the event loop until the coroutine is done, so the locals it captured by reference
        // stay valid for its whole run.
        QCoro::waitFor(exchange());
        return failure;
    }
};

TEST(BoundedTransfer, AnEndlessAnswerWithoutALengthCostsNoMoreMemoryThanItsCap)
{
    // 8 << 20 is 8,388,608 bytes, or 8 MiB.
    constexpr qint64 cap = qint64(8) << 20;
    test::EndlessServer endless;
    test::UpdateFeedServer redirecting;
    redirecting.serve(QStringLiteral("/moved"), {.status = 302, .location = endless.url().toEncoded()});
    const struct {
        const char* what;
        QUrl url;
    } cases[] = {
        {"asked directly", endless.url()},
        // Qt sends the request again after a redirect, and the limit must hold for the new one.
        {"reached by a redirect", redirecting.url(QStringLiteral("/moved"))},
    };
    for (const auto& c : cases) {
        Exchange exchange;
        // The peak figure only ever rises, so without a reset for each case the second would
        // inherit the first one's peak.
        ASSERT_TRUE(test::resetPeakResidentMemory());
        // The figures come in kB; shifting by 10 turns them into bytes, the unit of the cap.
        const qint64 before = (test::memoryFigureKB("VmRSS") << 10);
        // The deadline only ends the exchange when the cap failed to, before memory runs out.
        EXPECT_EQ(exchange.run(c.url, {.deadline = std::chrono::seconds(10), .maxReplyBytes = cap}), Failure::tooLarge) << c.what;
        if (test::residentMemoryIsMeaningful) {
            // The peak may lie 8 + 32 = 40 MiB above the starting figure, while the answer itself
            // has no end.
            EXPECT_LT((test::memoryFigureKB("VmHWM") << 10) - before, cap + (qint64(32) << 20)) << c.what;
        }
    }
}

TEST(BoundedTransfer, AnExchangeEndedEarlyClosesItsConnection)
{
    test::UpdateFeedServer server;
    server.serve(QStringLiteral("/silent"), {.stall = true});
    const QUrl url = server.url(QStringLiteral("/silent"));
    const TransferLimits limits{.deadline = std::chrono::seconds(2), .rateWindow = std::chrono::milliseconds(200)};
    const struct {
        const char* what;
        std::function<void(Exchange&)> end;
    } cases[] = {
        {"given up for its slowness", [&](Exchange& e) { EXPECT_EQ(e.run(url, limits), Failure::tooSlow); }},
        {"dropped by its owner while waiting",
         [&](Exchange& e) {
             // The case before this one already asked for the same path, so only a count above the
             // earlier one proves that this transfer's request has arrived.
             const int earlier = server.requests(QStringLiteral("/silent"));
             // The transfer is a local here: leaving the lambda destroys it in the middle of its
             // wait, which is the drop being tested.
             BoundedTransfer transfer(QNetworkRequest(url), e.get(), limits, RedirectRule::secureTransport);
             ASSERT_TRUE(test::waitUntil([&] { return server.requests(QStringLiteral("/silent")) > earlier; }));
         }},
    };
    for (const auto& c : cases) {
        // Declared outside the case's function, so the network manager is still alive during the
        // wait below. A closed connection is then the transfer's doing and not the manager's
        // destruction.
        Exchange exchange;
        c.end(exchange);
        EXPECT_TRUE(test::waitUntil([&] { return server.openConnections() == 0; })) << c.what;
    }
}

TEST(BoundedTransfer, ARedirectIsFollowedAsItsRuleAndItsStatusSay)
{
    test::UpdateFeedServer server;
    // A second server listens on its own port, which makes it another origin for the redirect
    // rules.
    test::UpdateFeedServer elsewhere;
    server.serve(QStringLiteral("/answer"), {.body = "the answer"});
    const QByteArray answer = server.url(QStringLiteral("/answer")).toEncoded();
    server.serve(QStringLiteral("/see-other"), {.status = 303, .body = "look elsewhere", .location = "/answer"});
    server.serve(QStringLiteral("/loop"), {.status = 302, .location = "/loop"});
    server.serve(QStringLiteral("/temporary"), {.status = 307, .location = answer});
    server.serve(QStringLiteral("/away"), {.status = 302, .location = elsewhere.url(QStringLiteral("/answer")).toEncoded()});
    elsewhere.serve(QStringLiteral("/answer"), {.body = "somebody else's"});
    const struct {
        const char* what;
        QString path;
        RedirectRule rule;
        std::optional<Failure> failure;
        QByteArray body;
        QByteArray askedWith;
    } cases[] = {
        {"a 303 asks with GET", QStringLiteral("/see-other"), RedirectRule::sameOrigin, {}, "the answer", "GET /answer "},
        {"a 307 sends the body again", QStringLiteral("/temporary"), RedirectRule::sameOrigin, {}, "the answer", "POST /answer "},
        {"another origin is refused for a secret", QStringLiteral("/away"), RedirectRule::sameOrigin, Failure::redirectRefused, {}, {}},
        {"another origin over secure transport", QStringLiteral("/away"), RedirectRule::secureTransport, {}, "somebody else's", {}},
        {"a loop ends at the redirect limit", QStringLiteral("/loop"), RedirectRule::sameOrigin, {}, {}, {}},
    };
    for (const auto& c : cases) {
        QNetworkAccessManager network;
        QNetworkRequest request(server.url(c.path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
        std::optional<Failure> failure;
        QByteArray body;
        auto exchange = [&]() -> QCoro::Task<void> {
            // Sent as a POST with a body, so that a method changed by a redirect shows: 303 turns
            // it into a GET, 307 keeps both method and body.
            BoundedTransfer transfer(request, [&](const QNetworkRequest& r) { return network.post(r, QByteArray("the body")); },
                                     TransferLimits{}, c.rule);
            auto finishing = transfer.finished();
            co_await finishing;
            failure = transfer.failure();
            body = transfer.body();
        };
        QCoro::waitFor(exchange());
        // The loop row expects no failure and an empty body, so failure() alone doesn't tell a
        // caller that an answer came.
        EXPECT_EQ(failure, c.failure) << c.what;
        EXPECT_EQ(body, c.body) << c.what;
        // Rows that never reach /answer on the first server leave askedWith empty and skip this
        // check.
        if (!c.askedWith.isEmpty()) {
            const QByteArray asked = server.lastRequest(QStringLiteral("/answer"));
            EXPECT_TRUE(asked.startsWith(c.askedWith)) << c.what << ": " << asked.constData();
            // Compares both ways: the body must follow the blank line after a POST and must be
            // missing after a GET.
            EXPECT_EQ(asked.endsWith("\r\n\r\nthe body"), c.askedWith.startsWith("POST")) << c.what;
        }
    }
}

} // namespace
