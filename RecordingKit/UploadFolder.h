#pragma once

#include <QString>

#include <expected>

namespace pelmot {

// A new folder of its own in the temporary directory for one file on its way to an upload, named
// "Pelmot-upload-" and a new UUID. It is owner-only from the moment it exists, since the shared
// temporary directory is open to every user. The text says why it could not be made.
std::expected<QString, QString> makeUploadFolder();

} // namespace pelmot
