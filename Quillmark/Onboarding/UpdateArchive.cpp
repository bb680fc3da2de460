/*
 * Unpacks an update archive and compares an unpacked copy with its archive. Both jobs go through
 * walk, which checks each entry's name, type and declared size before a callback sees it, so
 * unpacking and comparing accept the same kinds of entries. The callback has to read an entry's
 * data before it returns, since the reader then moves on to the next header. Unpacking shares one
 * byte budget across all files, while comparing collects the expected paths and then looks for
 * extra ones on disk.
 */
#include "Quillmark/Onboarding/UpdateArchive.h"

#include "Localization/L10n.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>

namespace pelmot::UpdateArchive {

namespace {
using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;

// Accepts every format and compression filter libarchive supports and reads in blocks of 64 KiB.
// Returns a null reader when the file cannot be opened, so callers must test it before use.
Reader openReader(const QString& path)
{
    Reader reader(archive_read_new(), &archive_read_free);
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_all(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(path).constData(), 1 << 16) != ARCHIVE_OK)
        return Reader(nullptr, &archive_read_free);
    return reader;
}

enum class Kind { folder, file, link };

// One entry that passed the safety rules, its path relative to the top folder ("" for the top
// folder itself).
struct SafeEntry {
    Kind kind;
    QString path;
    // Set only for links, with the text as the archive gives it; `executable` is set only for
    // files.
    QString linkTarget;
    bool executable = false;
};

QString unsafe(const QString& name) { return L("The update holds an unsafe entry: %@", name); }

// Components of a relative path with "." and empty parts dropped; nothing for an absolute path or
// one with "..".
std::optional<QStringList> plainComponents(const QString& path)
{
    // An empty name is refused here, while "." passes and yields an empty list, which walk refuses
    // on its own.
    if (path.isEmpty() || path.startsWith(u'/'))
        return std::nullopt;
    QStringList parts;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"..")
            return std::nullopt;
        if (part != u".")
            parts.push_back(part);
    }
    return parts;
}

// A link may climb only at its start and never above the top folder; after that it only descends.
// Entry paths never pass through a link, so every climb starts in a real folder and stays inside.
// `linkPath` begins with the top folder, which the link may reach but not leave.
bool linkStaysInside(const QStringList& linkPath, const QString& target)
{
    if (target.isEmpty() || target.startsWith(u'/'))
        return false;
    // The number of climbs that still end in the top folder. For Pelmot/lib/a it is 3 - 2 = 1:
    // "../bin/x" brings it to 0 and passes, "../../x" brings it to -1 and is refused.
    qsizetype depth = linkPath.size() - 2;
    bool descending = false;
    for (const QString& part : target.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part == u"..") {
            // A climb after a named part is refused even if it would stay inside, as in
            // "bin/../x", because the named part may itself be a link.
            if (descending || --depth < 0)
                return false;
        } else {
            descending = true;
        }
    }
    return true;
}

// Walks the archive's entries through the safety rules, handing each safe one to `visit` with
// the reader positioned at its data. Stops at the first refusal or when `visit` returns false.
std::expected<void, QString> walk(archive* reader, const Limits& limits, const std::function<bool(const SafeEntry&)>& visit)
{
    QSet<QString> links;
    qint64 total = 0;
    int count = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF)
            return {};
        // Warnings from libarchive count as failures too, not just fatal errors.
        if (status != ARCHIVE_OK)
            return std::unexpected(L("The update archive can’t be read."));
        // The UTF-8 form is null when the name cannot be converted; the raw name is then used
        // instead.
        const QString name = QString::fromUtf8(archive_entry_pathname_utf8(entry) ? archive_entry_pathname_utf8(entry)
                                                                                : archive_entry_pathname(entry));
        // Counted before any other check, so folders and links use up the limit as well; exactly
        // `entries` entries still pass.
        if (++count > limits.entries)
            return std::unexpected(L("The update is too large."));
        const auto parts = plainComponents(name);
        // Hard links are refused by their own test, because such an entry can report the type of a
        // regular file and would pass the switch below.
        if (!parts || parts->isEmpty() || archive_entry_hardlink(entry))
            return std::unexpected(unsafe(name));
        if (parts->front() != QLatin1String(topFolder))
            return std::unexpected(L("The update doesn’t contain Pelmot."));
        SafeEntry safe;
        safe.path = QStringList(parts->begin() + 1, parts->end()).join(u'/');
        // Looks up each parent of the entry among the links seen so far. For Pelmot/a/b/c it tries
        // "", "a" and "a/b"; if "a" was a link, writing "a/b/c" would follow it to another place.
        for (qsizetype i = 1; i < parts->size(); ++i) {
            if (links.contains(QStringList(parts->begin() + 1, parts->begin() + i).join(u'/')))
                return std::unexpected(unsafe(name));
        }
        switch (archive_entry_filetype(entry)) {
        case AE_IFDIR:
            safe.kind = Kind::folder;
            break;
        case AE_IFREG:
            safe.kind = Kind::file;
            // Only the owner's execute bit counts; the other permission bits of the archive are
            // dropped.
            safe.executable = (archive_entry_perm(entry) & 0100) != 0;
            // Adds up declared sizes, which refuses an oversized archive before the data of the
            // entry that exceeds the limit is read.
            total += archive_entry_size(entry);
            if (total > limits.bytes)
                return std::unexpected(L("The update is too large."));
            break;
        case AE_IFLNK:
            safe.kind = Kind::link;
            safe.linkTarget = QString::fromUtf8(archive_entry_symlink(entry));
            // An empty path here would make the top folder itself a link.
            if (safe.path.isEmpty() || !linkStaysInside(*parts, safe.linkTarget))
                return std::unexpected(unsafe(name));
            links.insert(safe.path);
            break;
        default:
            return std::unexpected(unsafe(name));
        }
        // The top folder's own entry must be a folder; a regular file named like it ends up here.
        if (safe.kind != Kind::folder && safe.path.isEmpty())
            return std::unexpected(unsafe(name));
        // The empty message means that the visitor stopped the walk; unpack puts its own failure
        // text in its place.
        if (!visit(safe))
            return std::unexpected(QString());
    }
}

bool makeFolders(const QString& path) { return QDir().mkpath(path); }

// `budget` is what may still be written; a header that understates its size cannot overrun it.
std::expected<void, QString> writeFile(archive* reader, const QString& path, bool executable, qint64& budget)
{
    // O_EXCL makes a second entry with the same path fail instead of overwriting the first, and it
    // does not follow a link at that path. The umask may narrow the mode.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          executable ? 0755 : 0644);
    if (fd < 0)
        return std::unexpected(unsafe(path));
    std::array<char, 1 << 16> buffer;
    la_ssize_t read = 0;
    while ((read = archive_read_data(reader, buffer.data(), buffer.size())) > 0) {
        // Charged before writing, so the block that would exceed the budget never reaches the
        // disk.
        budget -= read;
        if (budget < 0) {
            ::close(fd);
            return std::unexpected(L("The update is too large."));
        }
        // A short write, as on a full disk, counts as a failure and is not retried.
        if (::write(fd, buffer.data(), static_cast<size_t>(read)) != read) {
            ::close(fd);
            return std::unexpected(L("The update can’t be written."));
        }
    }
    ::close(fd);
    // The loop ends on 0 at the end of the entry and on a negative value for an error, such as
    // damaged data.
    if (read < 0)
        return std::unexpected(L("The update archive can’t be read."));
    return {};
}

// The same bytes in the archive's current entry as in the file.
bool sameContent(archive* reader, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    std::array<char, 1 << 16> buffer;
    la_ssize_t read = 0;
    while ((read = archive_read_data(reader, buffer.data(), buffer.size())) > 0) {
        // A file that is too short returns fewer bytes than asked for, and the comparison fails on
        // the length.
        if (file.read(static_cast<qint64>(read)) != QByteArrayView(buffer.data(), read))
            return false;
    }
    // Both sides must end together: a read error in the archive or bytes left over in the file
    // mean a difference.
    return read == 0 && file.atEnd();
}

std::optional<QString> linkTarget(const QString& path)
{
    std::array<char, 4096> buffer;
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer.data(), buffer.size());
    // readlink cuts a long target off without an error, so a completely filled buffer may hold
    // only part of it and is rejected.
    if (length < 0 || static_cast<size_t>(length) == buffer.size())
        return std::nullopt;
    return QString::fromUtf8(buffer.data(), length);
}
} // namespace

std::expected<void, QString> unpack(const QString& archivePath, const QString& folder, Limits limits)
{
    qint64 budget = limits.bytes;
    Reader reader = openReader(archivePath);
    if (!reader)
        return std::unexpected(L("The update archive can’t be read."));
    const QString root = QDir(folder).filePath(QLatin1String(topFolder));
    QString failure;
    auto walked = walk(reader.get(), limits, [&](const SafeEntry& entry) {
        // The top folder's entry has an empty path and maps to the root without a trailing slash.
        const QString path = entry.path.isEmpty() ? root : root + u'/' + entry.path;
        switch (entry.kind) {
        case Kind::folder:
            if (!makeFolders(path))
                failure = L("The update can’t be written.");
            break;
        case Kind::file: {
            // An archive may list a file without listing its folders, so the parents are created
            // first.
            auto written = makeFolders(QFileInfo(path).path()) ? writeFile(reader.get(), path, entry.executable, budget)
                                                                : std::unexpected(L("The update can’t be written."));
            if (!written)
                failure = written.error();
            break;
        }
        case Kind::link:
            // The target is written unchanged. symlink fails if something already exists at the
            // path, so a duplicate link stops the unpacking.
            if (!makeFolders(QFileInfo(path).path())
                || ::symlink(QFile::encodeName(entry.linkTarget).constData(), QFile::encodeName(path).constData()) != 0)
                failure = unsafe(path);
            break;
        }
        return failure.isEmpty();
    });
    // A failure noted by the callback comes first, since walk reports only an empty text for it.
    if (!walked)
        return std::unexpected(failure.isEmpty() ? walked.error() : failure);
    return {};
}

bool matches(const QString& archivePath, const QString& copy)
{
    Reader reader = openReader(archivePath);
    if (!reader)
        return false;
    // Paths are relative to the top folder, whose own path is the empty string.
    QSet<QString> expected{QString()};
    auto walked = walk(reader.get(), Limits{}, [&](const SafeEntry& entry) {
        // Adds the parents as well, since an archive may omit them: "lib/qt/a" adds "lib" and
        // "lib/qt". Without them the search for extra paths below would refuse such a copy.
        for (qsizetype slash = entry.path.indexOf(u'/'); slash >= 0; slash = entry.path.indexOf(u'/', slash + 1))
            expected.insert(entry.path.left(slash));
        expected.insert(entry.path);
        const QString path = entry.path.isEmpty() ? copy : copy + u'/' + entry.path;
        const QFileInfo info(path);
        switch (entry.kind) {
        case Kind::folder:
            // QFileInfo follows links when it reports the type, so a link to a folder has to be
            // excluded separately; the same goes for files.
            return info.isDir() && !info.isSymLink();
        case Kind::file:
            return info.isFile() && !info.isSymLink()
                && info.permissions().testFlag(QFileDevice::ExeOwner) == entry.executable
                && sameContent(reader.get(), path);
        case Kind::link:
            // An unreadable or overlong target gives no value, which never equals the archive's
            // text.
            return info.isSymLink() && linkTarget(path) == entry.linkTarget;
        }
        return false;
    });
    if (!walked)
        return false;
    // Hidden and System bring in dot files and broken links, which would otherwise go unnoticed.
    // Links to folders are listed but not entered.
    QDirIterator it(copy, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(copy);
    while (it.hasNext()) {
        if (!expected.contains(base.relativeFilePath(it.next())))
            return false;
    }
    // Without this test a missing copy would match an archive that has no entries.
    return QFileInfo(copy).isDir();
}

} // namespace pelmot::UpdateArchive
