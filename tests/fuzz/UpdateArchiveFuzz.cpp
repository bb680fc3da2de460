// Update archives as they come from the server, unpacked into a fresh folder each time.
#include "Quillmark/Onboarding/UpdateArchive.h"
#include "fuzz/MutationLoop.h"
#include "support/UpdatePackage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace pelmot;
using Entry = test::ArchiveEntry;

int main(int argc, char** argv)
{
    QTemporaryDir work;
    const QString archive = work.filePath(QStringLiteral("update.tar.gz"));
    const QString folder = work.filePath(QStringLiteral("unpacked"));
    const std::vector<Entry> install{{"Pelmot", Entry::Kind::folder, {}, {}, 0755},
                                     {"Pelmot/pelmot", Entry::Kind::file, "#!/bin/sh\n", {}, 0755},
                                     {"Pelmot/lib/libx.so.1", Entry::Kind::file, QByteArray(600, 'x')},
                                     {"Pelmot/lib/libx.so", Entry::Kind::link, {}, "libx.so.1"}};
    const std::vector<Entry> hardLink{{"Pelmot/a", Entry::Kind::file, "a"}, {"Pelmot/b", Entry::Kind::hardLink, {}, "Pelmot/a"}};
    // Changed bytes of a compressed archive mostly stop at the decompressor, so the headers are
    // mostly reached through the uncompressed seeds, which the unpacker reads just the same.
    std::vector<QByteArray> seeds{test::makeArchive(install), test::makeArchive(install, false),
                                  test::makeArchive(hardLink, false)};
    const std::vector<QByteArray> tokens{"Pelmot/", "../", "/", "ustar", QByteArray(4, '\0'), "path=", "linkpath="};
    return fuzz::run(argc, argv, {"update-archive", seeds, tokens, [&](const QByteArray& bytes) {
                          QFile file(archive);
                          if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                              return;
                          file.write(bytes);
                          file.close();
                          QDir(folder).removeRecursively();
                          QDir().mkpath(folder);
                          UpdateArchive::unpack(archive, folder, {qint64(1) << 20, 1000});
                      }});
}
