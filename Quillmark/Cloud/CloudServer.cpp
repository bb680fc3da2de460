/*
 * Chooses the cloud server's address from the kind of run and the stored defaults, writing to them
 * only when an installed run replaces a stored development address.
 */
#include "Quillmark/Cloud/CloudServer.h"

#include "Platform/Defaults.h"

namespace pelmot::CloudServer {

QString production() { return QStringLiteral("https://cloud.pelmot.ua"); }

QString development() { return QStringLiteral("http://localhost:8787"); }

QString defaultServer(bool installedRun) { return installedRun ? production() : development(); }

QString initial(platform::Defaults& defaults, bool installedRun)
{
    const auto stored = defaults.string(QString::fromLatin1(serverKey));
    // Development runs never touch the flag, so they cannot use up the single move.
    if (!installedRun)
        return stored.value_or(development());
    // Nothing is written here, so the default is chosen afresh until an address is stored.
    if (!stored)
        return production();
    if (*stored != development() || defaults.boolean(QString::fromLatin1(movedToProductionKey)).value_or(false))
        return *stored;
    defaults.set(QString::fromLatin1(serverKey), production());
    defaults.set(QString::fromLatin1(movedToProductionKey), true);
    return production();
}

} // namespace pelmot::CloudServer
