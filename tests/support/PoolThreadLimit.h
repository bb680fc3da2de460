#pragma once

#include <QThreadPool>

namespace pelmot::test {

// Gives the global thread pool as many threads as a machine with that many cores has, for as long
// as it lives; the number of cores the program sees is left as it is.
class PoolThreadLimit {
public:
    explicit PoolThreadLimit(int threads) : m_previous(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
    }
    ~PoolThreadLimit() { QThreadPool::globalInstance()->setMaxThreadCount(m_previous); }
    PoolThreadLimit(const PoolThreadLimit&) = delete;
    PoolThreadLimit& operator=(const PoolThreadLimit&) = delete;

private:
    int m_previous;
};

} // namespace pelmot::test
