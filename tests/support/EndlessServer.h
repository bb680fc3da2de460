#pragma once

#include <QSemaphore>
#include <QThread>
#include <QUrl>

#include <atomic>

namespace pelmot::test {

// An HTTP server on 127.0.0.1 that answers every request with a chunked body that never ends and
// announces no length. It writes from a thread of its own as fast as the client takes the bytes,
// as a server elsewhere would: whatever the client's main thread does, the bytes keep coming.
class EndlessServer : public QThread {
public:
    EndlessServer();
    ~EndlessServer() override;

    QUrl url() const;

protected:
    void run() override;

private:
    QSemaphore m_listening;
    std::atomic<quint16> m_port = 0;
};

} // namespace pelmot::test
