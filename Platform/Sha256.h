#pragma once

#include <QByteArray>

namespace pelmot::platform {

// The SHA-256 digest of `bytes`: 32 raw bytes.
QByteArray sha256(const QByteArray& bytes);

} // namespace pelmot::platform
