/*
 * Replaces the running install with an update once the application has ended. The update, its
 * archive, its signature and the verifier are first copied into a staging folder, where the copy
 * is checked; a detached shell then waits for the process to end, checks again, swaps the folders
 * and starts the install. That shell runs the staged verifier, whose arguments and exit code
 * verifyFromCommandLine handles. installRoot decides beforehand whether this copy may be replaced
 * at all.
 */
#include "Quillmark/Onboarding/UpdateInstaller.h"

#include "Localization/L10n.h"
#include "Platform/PrivateFolders.h"
#include "Platform/RunLocation.h"
#include "Quillmark/Onboarding/ProcessExit.h"
#include "Quillmark/Onboarding/UpdateArchive.h"
#include "Quillmark/Onboarding/UpdateTrust.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

namespace pelmot::UpdateInstaller {

namespace {
// Runs once the application has ended (ProcessExit): "$3" is the install, "$4" the staging folder
// with the copy, its signed archive and the verifier, "$5" the build and "$6" the public key.
// Values arrive only as parameters, never inside this text. Whatever became of the update, the
// install is started again, so that the user is never left without the application.
constexpr auto installScript =
    "target=$3 staging=$4 build=$5 key=$6\n"
    "trusted() {\n"
    "  \"$staging/verify\" --verify-update \"$1\" \"$staging/Pelmot.archive\" \"$staging/Pelmot.archive.sig\" \\\n"
    "    \"$build\" \"$key\" >/dev/null 2>&1\n"
    "}\n"
    "ours() { [ -d \"$target\" ] && [ ! -L \"$target\" ] && [ -O \"$target\" ] && [ -f \"$target/bin/pelmot\" ]; }\n"
    "if trusted \"$staging/Pelmot\" && ours; then\n"
    "  rm -rf -- \"$target.old\"\n"
    "  if mv -- \"$target\" \"$target.old\"; then\n"
    "    if cp -a -- \"$staging/Pelmot\" \"$target\" && trusted \"$target\"; then\n"
    "      rm -rf -- \"$target.old\"\n"
    "    else\n"
    "      rm -rf -- \"$target\"\n"
    "      mv -- \"$target.old\" \"$target\"\n"
    "    fi\n"
    "  fi\n"
    "fi\n"
    "rm -rf -- \"$staging\"\n"
    "\"$target/bin/pelmot\" >/dev/null 2>&1 &\n";

const char* const programName = "pelmot";

bool isSystemLocation(const QString& path)
{
    // The trailing slashes limit the match to whole folder names: "/opt/Pelmot" matches,
    // "/optional/Pelmot" does not.
    for (const char* prefix : {"/usr/", "/opt/", "/bin/", "/sbin/", "/snap/"}) {
        if (path.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

std::expected<void, QString> runTool(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForStarted())
        return std::unexpected(process.errorString());
    // Waits without a time limit, since copying a large update may take longer than the default 30
    // seconds.
    process.waitForFinished(-1);
    // A crashed tool is caught by its exit status, as its exit code then means nothing.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::unexpected(L("%@ failed (%d).", tool, process.exitCode()));
    return {};
}

std::expected<void, QString> stage(const Request& request, const QString& staging)
{
    const UpdateTrust::Proof from = UpdateTrust::Proof::in(request.source);
    const UpdateTrust::Proof to = UpdateTrust::Proof::in(staging);
    const QString verifier = QDir(staging).filePath(QStringLiteral("verify"));
    // The -a option keeps links as links and preserves the executable bits, both of which
    // UpdateArchive::matches compares.
    if (auto copied = runTool(QStringLiteral("/bin/cp"),
                              {QStringLiteral("-a"), QStringLiteral("--"),
                               QDir(request.source).filePath(QLatin1String(UpdateArchive::topFolder)),
                               QDir(staging).filePath(QLatin1String(UpdateArchive::topFolder))});
        !copied)
        return copied;
    // QFile::copy does not overwrite, so a name already present in the staging folder makes this
    // fail. The verifier gets the owner's execute bit because the script runs it directly.
    if (!QFile::copy(from.archive, to.archive) || !QFile::copy(from.signature, to.signature)
        || !QFile::copy(request.verifier, verifier)
        || !QFile::setPermissions(verifier, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return std::unexpected(L("Can’t prepare the update."));
    return {};
}
} // namespace

std::expected<QString, QString> installRoot(const QString& executablePath)
{
    // Links are resolved first, so starting through a link finds the real folder:
    // /home/me/Pelmot/bin/pelmot gives /home/me/Pelmot. A missing file gives an empty path, which
    // the name test refuses.
    const QFileInfo program(QFileInfo(executablePath).canonicalFilePath());
    const QFileInfo bin(program.absolutePath());
    const QFileInfo root(bin.absolutePath());
    if (program.fileName() != QLatin1String(programName) || bin.fileName() != u"bin" || root.isRoot())
        return std::unexpected(L("This copy runs outside a Pelmot install folder, so it can’t replace itself."));
    // Moving a build tree away would leave the next build to write the old source over the copy.
    if (platform::isInBuildTree(bin.absoluteFilePath()))
        return std::unexpected(L("This copy runs from a development build, which can’t replace itself. Install Pelmot in a folder of your own to get automatic updates."));
    // The folder must also belong to the current user, which the script tests again with -O before
    // it moves anything.
    if (isSystemLocation(root.absoluteFilePath()) || root.ownerId() != ::getuid())
        return std::unexpected(L("This copy of Pelmot was installed by the system’s package manager. Update it with the package manager."));
    return root.absoluteFilePath();
}

std::expected<void, Failure> stageAndStart(const Request& request)
{
    auto staging = platform::TemporaryFolder::create(QStringLiteral("PelmotUpdate"));
    if (!staging)
        return std::unexpected(Failure{L("Can’t prepare the update.")});
    if (auto staged = stage(request, staging->path()); !staged)
        return std::unexpected(Failure{staged.error()});
    const QString copy = staging->filePath(QLatin1String(UpdateArchive::topFolder));
    // The staged copy is checked, not the source, because the staged files are the ones the script
    // installs. A refusal here comes while the application is still running and can report it.
    if (!UpdateTrust::isTrustedUpdate(copy, UpdateTrust::Proof::in(staging->path()), request.build, request.publicKey))
        return std::unexpected(Failure{L("The update isn’t signed by the Pelmot developer and was deleted."), true});

    const QString script = ProcessExit::waitScript(request.pollInterval) + QLatin1String(installScript);
    // The order fixes the script's parameters: "sh" becomes $0, the process id and start time $1
    // and $2, then come the install $3, the staging folder $4, the build $5 and the key in hex $6.
    const QStringList arguments = QStringList{QStringLiteral("-c"), script, QStringLiteral("sh")}
        + ProcessExit::arguments(request.processId)
        + QStringList{request.root, staging->path(), QString::number(request.build),
                      QString::fromLatin1(request.publicKey.toHex())};
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"), arguments))
        return std::unexpected(Failure{L("The installer can’t be started.")});
    // The script still needs the folder after this function returns and deletes it itself at the
    // end.
    staging->keep();
    return {};
}

// Takes the copy, the archive, the signature, the build and the key in hex, in the order the
// script passes them. Returns 0 for an accepted update, 1 for a refused one and 2 for malformed
// arguments; the script treats every result but 0 as a refusal.
int verifyFromCommandLine(const QStringList& arguments)
{
    if (arguments.size() != 5)
        return 2;
    bool number = false;
    const qint64 build = arguments[3].toLongLong(&number);
    if (!number)
        return 2;
    const bool trusted = UpdateTrust::isTrustedUpdate(arguments[0], {arguments[1], arguments[2]}, build,
                                                      QByteArray::fromHex(arguments[4].toLatin1()));
    return trusted ? 0 : 1;
}

} // namespace pelmot::UpdateInstaller
