#include "Quillmark/Cloud/CloudStore.h"

namespace pelmot {

CloudStore::CloudStore(QObject* parent)
    : QObject(parent)
{
}

QCoro::Task<void> CloudStore::finishConnect(QUrl)
{
    ++m_receivedCallbacks;
    co_return;
}

} // namespace pelmot
