#pragma once

#include "Platform/Keychain.h"

#include <QSemaphore>

#include <atomic>

namespace pelmot::test {

// The desktop's keyring while it keeps its caller waiting (a prompt to unlock it, a service still
// starting): one kind of call is done on `kept` at once but answers only once the test releases
// `answer`, so a read hands back what was kept when it was asked. The wait is bounded, so that a
// call that holds up the program's own thread ends the wait rather than the test.
class HeldBackKeychain final : public platform::Keychain {
public:
    enum class Holds { reads, saves };

    HeldBackKeychain(platform::Keychain& kept, Holds holds)
        : m_kept(kept)
        , m_holds(holds)
    {
    }

    QSemaphore answer;
    // Calls of the held kind begun, and answered.
    std::atomic<int> asked = 0;
    std::atomic<int> answered = 0;

    std::optional<QString> read(const QString& account) override
    {
        return held(Holds::reads, [&] { return m_kept.read(account); });
    }
    std::expected<void, platform::KeychainError> save(const QString& secret, const QString& account) override
    {
        return held(Holds::saves, [&] { return m_kept.save(secret, account); });
    }
    void remove(const QString& account) override { m_kept.remove(account); }

private:
    template <typename Call>
    auto held(Holds kind, Call call) -> decltype(call())
    {
        if (kind != m_holds)
            return call();
        ++asked;
        auto result = call();
        answer.tryAcquire(1, 10000);
        ++answered;
        return result;
    }

    platform::Keychain& m_kept;
    const Holds m_holds;
};

} // namespace pelmot::test
