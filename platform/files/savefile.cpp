// The save: a few POSIX steps in the target's folder, each one's result checked and kept (a failed
// sync included, which QSaveFile ignores), so a save is reported done only once the new bytes and
// their name are on disk, and the file keeps its mode, owner, group, attributes and other names.
#include "platform/files/files.h"

#include "platform/errors.h"
#include "platform/files/fileseam.h"
#include "platform/files/savesupport.h"

#include <QFile>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <variant>

namespace platform {
namespace {

using namespace save;
using Producer = std::function<void(const Writer &)>;

// "Not supported" on that file system is no failure: there is nothing more to wait for.
bool Unsupported(int error) { return error == EINVAL || error == EOPNOTSUPP; }
// The folder takes no new file, though the file in it may be written.
bool FolderRefuses(int error) { return error == EACCES || error == EPERM || error == EROFS; }
// The answers of file systems that refuse a name (exFAT's ENOENT for a ':' among them), or a
// folder that refuses the name to be taken.
bool NameRefused(int error)
{
    return error == EINVAL || error == EILSEQ || error == ENAMETOOLONG || error == EPERM || error == EACCES
           || error == ENOENT || error == ENOTDIR || error == EISDIR;
}

// The file a name stands for, found by the kernel itself: the name is opened (O_PATH, following
// links), so every rule the kernel has for links holds for a save as for an open (fs.protected_symlinks
// in sticky folders, nosymfollow mounts, and whatever comes later), and where the kernel refuses, the
// save is refused. The real folder and name come from that descriptor, and the folder is opened to
// work in; the save checks that the name there is still the file found.
struct Target {
    QByteArray folder, name;
    Descriptor handle; // the real folder: readable, or only for finding names where the user may not list it
    std::optional<struct stat> found; // what the name is, when it is anything
    QByteArray Path() const { return (folder == "/" ? QByteArray() : folder) + '/' + name; }
};

// The path the kernel has for what fd stands for; empty where it has none (a file removed since, or
// no /proc).
QByteArray PathOf(int fd)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    char path[PATH_MAX];
    const ssize_t size = readlink(self.constData(), path, sizeof path);
    if (size <= 0 || size_t(size) >= sizeof path || path[0] != '/')
        return {};
    return QByteArray(path, size);
}

Descriptor OpenFolder(const QByteArray &path)
{
    Descriptor folder(open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A drop folder (write and search, no read, as 1733) takes new files all the same: a descriptor
    // that only finds names serves every step of a save but the folder's sync and listing.
    if (!folder.Valid() && errno == EACCES)
        folder = Descriptor(open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return folder;
}

// Whether the kernel would refuse to follow link, found in folder, to make its target: 0 where it
// would follow. The kernel judged what the name was when Resolve opened it; this link may have been
// made since (planted in /tmp where there was nothing), so it is judged by the same rules (Linux 6):
// no link on a nosymfollow mount; with fs.protected_symlinks, in a sticky folder anyone may write,
// only the links of the follower (by its file system user) and of the folder's owner.
int FollowRefused(int folder, const struct stat &link)
{
    constexpr unsigned long kNoSymFollow = 0x2000; // ST_NOSYMFOLLOW, which glibc does not name yet
    struct statvfs mount {};
    if (fstatvfs(folder, &mount) != 0)
        return errno;
    if (mount.f_flag & kNoSymFollow)
        return ELOOP;
    struct stat status {};
    if (fstat(folder, &status) != 0)
        return errno;
    QFile protection(QStringLiteral("/proc/sys/fs/protected_symlinks"));
    const bool protect = !protection.open(QIODevice::ReadOnly) || protection.readAll().trimmed() != "0";
    const uid_t follower = uid_t(setfsuid(uid_t(-1))); // an invalid id changes nothing and tells the current one
    const bool shared = (status.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return protect && shared && link.st_uid != follower && link.st_uid != status.st_uid ? EACCES : 0;
}

// The target for an open descriptor of what the name is: its folder and name as the kernel has them,
// the folder opened, and checked to hold that very file under that name.
std::variant<Target, Failure> Found(int fd)
{
    struct stat status {};
    if (fstat(fd, &status) != 0)
        return CreateFailure("resolve", errno);
    const QByteArray path = PathOf(fd);
    if (path.isEmpty())
        return Failure{Outcome::CannotCreate, "resolve", ENOENT};
    const qsizetype slash = path.lastIndexOf('/');
    Target target{slash == 0 ? QByteArray("/") : path.left(slash), path.mid(slash + 1), Descriptor(), status};
    if (target.name.isEmpty())
        return Failure{Outcome::CannotCreate, "name", EISDIR}; // the root folder
    target.handle = OpenFolder(target.folder);
    if (!target.handle.Valid())
        return CreateFailure("open folder", errno);
    struct stat there {};
    if (fstatat(target.handle.Get(), target.name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0
        || there.st_dev != status.st_dev || there.st_ino != status.st_ino)
        return Failure{Outcome::CannotCreate, "resolve", ESTALE}; // moved or replaced meanwhile
    return target;
}

std::variant<Target, Failure> Resolve(QByteArray path)
{
    for (int hops = 0; hops < 40; ++hops) {
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray folderPath = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
        const QByteArray name = path.mid(slash + 1);
        if (name.isEmpty() || name == "." || name == "..")
            return Failure{Outcome::CannotCreate, "name", EISDIR};
        if (const Descriptor file(open(path.constData(), O_PATH | O_CLOEXEC)); file.Valid())
            return Found(file.Get());
        if (errno != ENOENT)
            return CreateFailure("resolve", errno); // a link the kernel refuses to follow among them, dangling or not
        LookedUpMissing();
        // No such name, or a link the kernel followed to nothing: a new file in the real folder, or
        // the link's target made.
        Descriptor folder = OpenFolder(folderPath);
        if (!folder.Valid())
            return CreateFailure("resolve folder", errno);
        const QByteArray real = PathOf(folder.Get());
        if (real.isEmpty())
            return Failure{Outcome::CannotCreate, "resolve folder", ENOENT};
        const Descriptor link(openat(folder.Get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!link.Valid() && errno == ENOENT)
            return Target{real, name, std::move(folder), std::nullopt};
        struct stat status {};
        if (!link.Valid() || fstat(link.Get(), &status) != 0)
            return CreateFailure("look up", errno);
        if (!S_ISLNK(status.st_mode))
            continue; // made meanwhile: looked up again
        if (const int refused = FollowRefused(folder.Get(), status))
            return Failure{Outcome::CannotCreate, "follow link", refused};
        char content[PATH_MAX];
        const ssize_t size = readlinkat(link.Get(), "", content, sizeof content);
        if (size <= 0 || size_t(size) >= sizeof content)
            return CreateFailure("read link", size < 0 ? errno : ENAMETOOLONG);
        path = content[0] == '/' ? QByteArray(content, size) : real + '/' + QByteArray(content, size);
    }
    return Failure{Outcome::CannotCreate, "resolve", ELOOP};
}

Result SyncData(int fd, FileStep step, const char *what)
{
    if (TakeInjectedFailure(step))
        return Injected(Outcome::WriteError, what);
    if (Retried([fd] { return fdatasync(fd); }) == 0 || Unsupported(errno))
        return {};
    return Failure{Outcome::WriteError, what, errno};
}

Result SyncFolder(int folder)
{
    if (TakeInjectedFailure(FileStep::SyncFolder))
        return Injected(Outcome::WriteError, "sync folder");
    // A folder the user may not read is open only for finding names (O_PATH), which fsync refuses
    // (EBADF), and no other way to sync it is open to that user: not supported there.
    if (fcntl(folder, F_GETFL) & O_PATH)
        return {};
    if (Retried([folder] { return fsync(folder); }) == 0 || Unsupported(errno))
        return {};
    return Failure{Outcome::WriteError, "sync folder", errno};
}

Result WriteAll(int fd, QByteArrayView bytes, FileStep step = FileStep::Write)
{
    while (!bytes.isEmpty()) {
        if (TakeInjectedFailure(step))
            return Injected(Outcome::WriteError, "write");
        const ssize_t written = Retried([&] { return ::write(fd, bytes.data(), size_t(bytes.size())); });
        if (written < 0)
            return Failure{Outcome::WriteError, "write", errno};
        if (written == 0)
            return Failure{Outcome::WriteError, "write", ENOSPC};
        bytes = bytes.sliced(written);
    }
    return {};
}

// Writes everything produce hands over at the descriptor's offset; total counts what was written.
Result WriteProduced(int fd, const Producer &produce, qint64 &total)
{
    Result failure;
    produce([&](QByteArrayView chunk) {
        if (!failure)
            failure = WriteAll(fd, chunk);
        if (!failure)
            total += chunk.size();
    });
    return failure;
}

// Copies every byte of from to the start of to, in the kernel where it can (a reflink on file
// systems that share blocks); copied counts them.
Result CopyBytes(int from, int to, FileStep step, qint64 &copied)
{
    loff_t in = 0, out = 0;
    bool inKernel = true;
    QByteArray buffer;
    for (;;) {
        if (TakeInjectedFailure(step))
            return Injected(Outcome::WriteError, "copy");
        ssize_t moved = 0;
        if (inKernel) {
            moved = Retried([&] { return copy_file_range(from, &in, to, &out, 1 << 30, 0); });
            if (moved < 0 && out == 0 && (errno == EXDEV || errno == ENOSYS || Unsupported(errno))) {
                inKernel = false;
                continue;
            }
        } else {
            buffer.resize(1 << 20);
            moved = Retried([&] { return pread(from, buffer.data(), size_t(buffer.size()), in); });
            if (moved > 0) {
                if (::lseek(to, out, SEEK_SET) != out)
                    return Failure{Outcome::WriteError, "copy", errno};
                if (Result failure = WriteAll(to, QByteArrayView(buffer.constData(), moved), step))
                    return Failure{Outcome::WriteError, "copy", failure->error};
                in += moved;
                out += moved;
            }
        }
        if (moved < 0)
            return Failure{Outcome::WriteError, "copy", errno};
        if (moved == 0)
            break;
    }
    copied = out;
    return {};
}

// Whether two files hold the same bytes, read back from the disk where the cache lets go of them
// (a file system may put back other bytes than it was given).
bool SameBytes(int one, int other)
{
    if (TakeInjectedFailure(FileStep::ReadBack))
        return false;
    posix_fadvise(one, 0, 0, POSIX_FADV_DONTNEED);
    QByteArray a(1 << 20, Qt::Uninitialized), b(1 << 20, Qt::Uninitialized);
    for (off_t at = 0;;) {
        const ssize_t gotA = Retried([&] { return pread(one, a.data(), size_t(a.size()), at); });
        const ssize_t gotB = Retried([&] { return pread(other, b.data(), size_t(b.size()), at); });
        if (gotA < 0 || gotA != gotB || std::memcmp(a.constData(), b.constData(), size_t(gotA)) != 0)
            return false;
        if (gotA == 0)
            return true;
        at += gotA;
    }
}

// A file that is a mount point of its own (a bind-mounted file, as a container's /etc/hosts) cannot be
// renamed over; known at once, its new text is written only once.
bool IsMountPoint(int folder, const QByteArray &name)
{
    struct statx status {};
    return !TakeInjectedFailure(FileStep::MountPointLookup)
           && statx(folder, name.constData(), AT_SYMLINK_NOFOLLOW, 0, &status) == 0
           && (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (status.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

// Sets a file's size; a call that changes nothing is left out, as FAT through FUSE refuses it.
bool Truncate(int fd, qint64 size)
{
    struct stat status {};
    if (fstat(fd, &status) == 0 && status.st_size == size)
        return true;
    return Retried([&] { return ftruncate(fd, size); }) == 0;
}

// A file a save writes before it has its final name: unnamed where the file system offers that, so
// nothing is left behind whatever happens; otherwise under a temporary name of its own, removed
// unless it took its final name. Made 0600, so nobody else reads it before it has the mode it is to
// have.
class TemporaryFile {
public:
    explicit TemporaryFile(int folderFd) : folder(folderFd) {}
    ~TemporaryFile() { Discard(); }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    int Get() const { return file.Get(); }

    Result Create(const char *step)
    {
        if (TakeInjectedFailure(FileStep::Create))
            return Injected(Outcome::CannotCreate, step);
        if (!TakeInjectedFailure(FileStep::UnnamedTemporary)) {
            file = Descriptor(openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
            if (file.Valid()) {
                CreatedFile(file.Get());
                return {};
            }
            // EISDIR: a kernel without unnamed files; EOPNOTSUPP: a file system without them.
            if (errno != EISDIR && errno != EOPNOTSUPP)
                return CreateFailure(step, errno);
        }
        return CreateNamed(step);
    }

    // Gives the file a temporary name in its folder: an unnamed one is linked there, or where that
    // fails, copied into a named one, which prepare then gives what the first one was given.
    Result Name(const std::function<bool(int)> &prepare)
    {
        if (!name.isEmpty())
            return {};
        int first = 0; // the first failure tells why; a second way failing too tells no more
        if (!TakeInjectedFailure(FileStep::LinkUnnamed)) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.Get());
            for (int attempt = 0; attempt < 100; ++attempt) {
                const QByteArray candidate = TemporaryName();
                if (linkat(AT_FDCWD, self.constData(), folder, candidate.constData(), AT_SYMLINK_FOLLOW) == 0) {
                    name = candidate;
                    return {};
                }
                first = errno;
                if (first != EEXIST && linkat(file.Get(), "", folder, candidate.constData(), AT_EMPTY_PATH) == 0) {
                    name = candidate;
                    return {};
                }
                if (first != EEXIST && errno != EEXIST)
                    break;
            }
        }
        Descriptor unnamed = std::exchange(file, Descriptor());
        qint64 copied = 0;
        if (Result failure = CreateNamed("link"))
            return Failure{Outcome::WriteError, "link", first ? first : failure->error};
        if (Result failure = CopyBytes(unnamed.Get(), file.Get(), FileStep::Write, copied))
            return failure;
        if (!prepare(file.Get()))
            return Failure{Outcome::WriteError, "link", first ? first : EPERM};
        return SyncData(file.Get(), FileStep::Sync, "sync");
    }

    bool Close() { return file.Close(); }

    // Renames the named file to final: over a file of that name when replace, else never over one.
    Result Rename(const QByteArray &final, bool replace)
    {
        int result = replace ? renameat(folder, name.constData(), folder, final.constData())
                             : renameat2(folder, name.constData(), folder, final.constData(), RENAME_NOREPLACE);
        if (!replace && result != 0 && (errno == EINVAL || errno == ENOSYS)) { // a file system without the flag
            struct stat status {};
            if (fstatat(folder, final.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0)
                return Failure{Outcome::WriteError, "rename", EEXIST};
            result = renameat(folder, name.constData(), folder, final.constData());
        }
        if (result != 0)
            return Failure{NameRefused(errno) ? Outcome::CannotCreate : Outcome::WriteError, "rename", errno};
        name.clear();
        return {};
    }

    void Discard()
    {
        file = Descriptor();
        if (!name.isEmpty())
            unlinkat(folder, std::exchange(name, {}).constData(), 0);
    }

private:
    Result CreateNamed(const char *step)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray candidate = TemporaryName();
            file = Descriptor(
                openat(folder, candidate.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (file.Valid()) {
                name = candidate;
                CreatedFile(file.Get());
                return {};
            }
            if (errno != EEXIST)
                return CreateFailure(step, errno);
        }
        return CreateFailure(step, EEXIST);
    }

    int folder;
    Descriptor file;
    QByteArray name; // empty while unnamed, and once it has its final name
};

// The copy of a file's old bytes while the file is written in place. It takes its copy name only
// once it is whole and synced, so a copy that stays is always the old file: beside the file where
// the folder takes one, else in the user's cache folder. Removed unless told to stay.
class Backup {
public:
    Backup() = default;
    ~Backup()
    {
        if (!name.isEmpty() && !keep && unlinkat(folder.Get(), name.constData(), 0) == 0)
            fsync(folder.Get());
    }
    Backup(const Backup &) = delete;
    Backup &operator=(const Backup &) = delete;

    Result Make(int fileFolder, const Target &target, int from, const struct stat &old)
    {
        const Result beside = MakeIn(dup(fileFolder), target.folder, target.name, false, from, old);
        if (!beside || !FolderRefuses(beside->error))
            return beside;
        const QByteArray cache = CacheFolder();
        const int cacheFolder = cache.isEmpty() ? -1 : open(cache.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (cacheFolder < 0)
            return beside;
        RemoveStaleTemporaries(cacheFolder);
        return MakeIn(cacheFolder, cache, target.Path(), true, from, old);
    }
    int Get() const { return file.Get(); }
    void Keep() { keep = true; }
    QByteArray Path() const { return where + '/' + name; }

private:
    // The copy of the file of, in the folder folderFd (which it takes) at folderPath.
    Result MakeIn(int folderFd, const QByteArray &folderPath, const QByteArray &of, bool cached, int from,
                  const struct stat &old)
    {
        folder = Descriptor(folderFd);
        where = folderPath;
        if (!folder.Valid())
            return CreateFailure("create copy", errno);
        TemporaryFile copy(folder.Get());
        qint64 copied = 0;
        if (Result failure = copy.Create("create copy"))
            return failure;
        if (Result failure = CopyBytes(from, copy.Get(), FileStep::Copy, copied))
            return failure;
        if (Result failure = SyncData(copy.Get(), FileStep::Copy, "sync copy"))
            return failure;
        // Beside the file, its owner may read the copy where the process may hand it over; in the
        // cache, and otherwise, only the saving user can.
        const auto share = [&](int fd) {
            if (!cached && fchown(fd, old.st_uid, old.st_gid) == 0)
                fchmod(fd, old.st_mode & 0777);
            return true;
        };
        share(copy.Get());
        if (Result failure = copy.Name(share))
            return failure;
        file = Descriptor(dup(copy.Get()));
        for (int attempt = 0;; ++attempt) {
            const QByteArray candidate = cached ? CachedCopyName(of, NameMax(folder.Get()))
                                                : CopyName(of, NameMax(folder.Get()));
            const Result renamed = copy.Rename(candidate, false);
            if (!renamed) {
                name = candidate;
                break;
            }
            if (renamed->error != EEXIST || attempt == 100)
                return renamed;
        }
        return SyncFolder(folder.Get()); // the copy's name must outlive a crash while writing
    }

    Descriptor folder, file;
    QByteArray where, name; // name: empty until the copy has its name
    bool keep = false;
};

// Puts the old bytes back from the copy and reads them back; false when they are not there whole.
bool Restore(int file, const Backup &backup)
{
    qint64 restored = 0;
    return !CopyBytes(backup.Get(), file, FileStep::Restore, restored) && Truncate(file, restored)
           && !SyncData(file, FileStep::Restore, "sync restored") && SameBytes(file, backup.Get());
}

// Writes the new bytes over the file itself, which keeps its other names, owner, group, mode and
// attributes. The old bytes go to a copy first and come back from there when the writing fails;
// only when they cannot be put back as they were does the copy stay, the one place they are then.
Result SaveInPlace(int folder, const Target &target, const struct stat &old, const Producer &produce)
{
    Descriptor file(openat(folder, target.name.constData(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!file.Valid())
        return CreateFailure("open in place", errno);
    struct stat now {};
    if (fstat(file.Get(), &now) != 0 || now.st_dev != old.st_dev || now.st_ino != old.st_ino)
        return Failure{Outcome::CannotCreate, "open in place", ESTALE}; // replaced in between

    Backup backup;
    if (Result failure = backup.Make(folder, target, file.Get(), old))
        return failure;
    qint64 written = 0;
    Result failure;
    if (::lseek(file.Get(), 0, SEEK_SET) != 0)
        failure = Failure{Outcome::WriteError, "seek", errno};
    if (!failure)
        failure = WriteProduced(file.Get(), produce, written);
    if (!failure && !Truncate(file.Get(), written))
        failure = Failure{Outcome::WriteError, "truncate", errno};
    if (!failure)
        failure = SyncData(file.Get(), FileStep::Sync, "sync");
    if (failure && !Restore(file.Get(), backup)) {
        backup.Keep();
        failure->note = QStringLiteral("the old bytes are kept in ") + QFile::decodeName(backup.Path());
    }
    return failure;
}

Result Save(const Target &target, const Producer &produce)
{
    const Descriptor &folder = target.handle;
    struct stat old {};
    const bool exists = fstatat(folder.Get(), target.name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT)
        return CreateFailure("look up", errno);
    if (exists != target.found.has_value()
        || (exists && (old.st_dev != target.found->st_dev || old.st_ino != target.found->st_ino)))
        return Failure{Outcome::CannotCreate, "look up", ESTALE}; // not what the name was found to be
    // A folder, pipe, device or socket is no text file: replacing one breaks what it is for, and
    // writing into one may wait forever.
    if (exists && !S_ISREG(old.st_mode))
        return Failure{Outcome::CannotCreate, "not a regular file", S_ISDIR(old.st_mode) ? EISDIR : EINVAL};
    // A file its user may not write is not replaced either, though the folder would allow it.
    if (exists && geteuid() != 0 && faccessat(folder.Get(), target.name.constData(), W_OK, AT_EACCESS) != 0)
        return CreateFailure("write access", errno);
    RemoveStaleTemporaries(folder.Get());
    if (exists && (old.st_nlink > 1 || IsMountPoint(folder.Get(), target.name)))
        return SaveInPlace(folder.Get(), target, old, produce);

    Attributes attributes;
    if (exists && !ReadAttributes(target.Path(), attributes))
        return SaveInPlace(folder.Get(), target, old, produce);
    const auto prepare = [&](int fd) {
        if (exists)
            return CarryOver(fd, old, attributes);
        GiveNewFileMode(fd, folder.Get());
        return true;
    };
    TemporaryFile file(folder.Get());
    if (Result failure = file.Create("create"))
        return exists && FolderRefuses(failure->error) ? SaveInPlace(folder.Get(), target, old, produce) : failure;
    if (!prepare(file.Get())) {
        file.Discard();
        return SaveInPlace(folder.Get(), target, old, produce);
    }
    qint64 written = 0;
    if (Result failure = WriteProduced(file.Get(), produce, written))
        return failure;
    if (Result failure = SyncData(file.Get(), FileStep::Sync, "sync"))
        return failure;
    if (Result failure = file.Name(prepare))
        return failure;
    if (!file.Close())
        return Failure{Outcome::WriteError, "close", errno};
    if (TakeInjectedFailure(FileStep::Commit))
        return Injected(Outcome::WriteError, "rename");
    if (Result failure = file.Rename(target.name, true)) {
        // A mount point the kernel did not tell as one, or a folder that took the file but not the
        // rename: the file itself may still be written.
        if (exists && (failure->error == EBUSY || failure->error == EXDEV)) {
            file.Discard();
            return SaveInPlace(folder.Get(), target, old, produce);
        }
        return failure;
    }
    return SyncFolder(folder.Get()); // the new file is in place; whether its name survives a crash is not sure
}

std::variant<Target, Failure> ResolveName(const QString &name)
{
    if (name.isEmpty())
        return Failure{Outcome::CannotCreate, "name", ENOENT};
    // Qt shows a name whose bytes are no UTF-8 with replacement characters: encoded again, it would
    // name another file than the one shown.
    if (name.contains(QChar(QChar::ReplacementCharacter)))
        return Failure{Outcome::CannotCreate, "name", EILSEQ};
    return Resolve(QFile::encodeName(name));
}

Result Save(const QString &name, const Producer &produce)
{
    const auto target = ResolveName(name);
    if (const auto *failure = std::get_if<Failure>(&target))
        return *failure;
    return Save(std::get<Target>(target), produce);
}

} // namespace

// Asks what a save asks, so the overwrite question comes exactly where a save would write over a file.
bool FileExists(const QString &name)
{
    const auto target = ResolveName(name);
    const auto *found = std::get_if<Target>(&target);
    return found && found->found && S_ISREG(found->found->st_mode);
}

void WriteFile(const QString &name, const Producer &produce)
{
    const Result failure = Save(name, produce);
    if (!failure)
        return;
    std::fprintf(stderr, "kleintext: %s: %s: %s%s%s\n", qPrintable(name), failure->step, std::strerror(failure->error),
                 failure->note.isEmpty() ? "" : "; ", qPrintable(failure->note));
    if (failure->outcome == Outcome::CannotCreate)
        throw Error(QStringLiteral("Datei %1 kann nicht erstellt werden").arg(name));
    throw Error(QStringLiteral("Stream-Schreibfehler"));
}

} // namespace platform
