#include "Quillmark/Cloud/CloudStore.h"

namespace pelmot {

CloudStore::CloudStore(QObject* parent)
    : QObject(parent)
{
}

QCoro::Task<void> CloudStore::finishConnect(QUrl callback)
{
    ++m_receivedCallbacks;
    emit signInCallbackReceived(callback);
    co_return;
}

} // namespace pelmot
