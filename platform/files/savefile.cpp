// The save: a few POSIX steps in the target's folder, each one's result checked and kept (a failed
// sync included, which QSaveFile ignores), so a save is reported done only once the new bytes and
// their name are on disk, and the file keeps its mode, owner, group, attributes and other names.
#include "platform/files/files.h"

#include "platform/errors.h"
#include "platform/files/checksum.h"
#include "platform/files/fileseam.h"
#include "platform/files/savesupport.h"

#include <QFile>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <linux/fs.h>
#include <optional>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <system_error>
#include <thread>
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

// Writes everything produce hands over at the descriptor's offset; total counts what was written,
// and sum, where given, sums it.
Result WriteProduced(int fd, const Producer &produce, qint64 &total, Checksum *sum = nullptr)
{
    Result failure;
    produce([&](QByteArrayView chunk) {
        if (!failure)
            failure = WriteAll(fd, chunk);
        if (failure)
            return false;
        total += chunk.size();
        if (sum)
            sum->Feed(chunk);
        return true;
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

// Whether the file holds exactly size bytes of that sum, as read now (from the cache): another
// program that wrote to it while it was saved leaves other bytes or another size.
bool HoldsWritten(int fd, qint64 size, std::uint64_t sum)
{
    if (TakeInjectedFailure(FileStep::ReadBack))
        return false;
    Checksum read;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 at = 0;
    for (ssize_t got; (got = Retried([&] { return pread(fd, buffer.data(), size_t(buffer.size()), at); })) != 0;) {
        if (got < 0)
            return false;
        read.Feed(QByteArrayView(buffer.constData(), got));
        at += got;
    }
    return at == size && read.Value() == sum;
}

// How long a save in place waits for another one of the same file to end. A second window saving
// the same file waits for the first, then writes its own text whole; a program that keeps a lock on
// the file for good (an office suite holds one while a document is open) gets the write error.
constexpr auto kLockWait = std::chrono::seconds(30);

// An exclusive lock on the whole file, held by this descriptor until it is closed. Polled rather
// than waited for, so that a lock nobody gives up cannot hang the program.
Result LockForSave(int fd)
{
    const auto until = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fcntl(fd, F_OFD_SETLK, &lock) == 0)
            return {};
        // A file system without locks: nothing to wait for, as before.
        if (errno == ENOLCK || Unsupported(errno))
            return {};
        if ((errno != EAGAIN && errno != EACCES && errno != EINTR) || std::chrono::steady_clock::now() >= until)
            return Failure{Outcome::WriteError, "lock", errno};
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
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

// An append-only folder (chattr +a) takes new names but lets none go: a rename over a file in it, or
// the removal of a temporary or a copy, is refused. Its files may still be written.
bool AppendOnly(int folder)
{
    int flags = 0;
    return ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL);
}

// Whether what is at a name now is the regular file with one name that the save looked at.
bool StillChecked(const struct stat &now, const struct stat &checked)
{
    return S_ISREG(now.st_mode) && now.st_dev == checked.st_dev && now.st_ino == checked.st_ino && now.st_nlink == 1;
}

// A folder with no free inode takes no new file (ENOSPC, as a full disk says): that is no room to
// write, but a file that cannot be created.
Failure CreateFailureIn(int folder, const char *step, int error)
{
    struct statvfs room {};
    if (NoRoom(error) && fstatvfs(folder, &room) == 0 && room.f_files > 0 && room.f_favail == 0)
        return Failure{Outcome::CannotCreate, step, error};
    return CreateFailure(step, error);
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

    // unnamedOnly: never under a temporary name, which could not be removed again.
    Result Create(const char *step, bool unnamedOnly = false)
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
                return CreateFailureIn(folder, step, errno);
        }
        if (unnamedOnly)
            return Failure{Outcome::CannotCreate, step, EPERM};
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

    // Gives the unnamed file final as its one name, where final is free; for a folder that lets no
    // temporary name go.
    Result LinkAs(const QByteArray &final)
    {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.Get());
        if (linkat(AT_FDCWD, self.constData(), folder, final.constData(), AT_SYMLINK_FOLLOW) == 0
            || (errno != EEXIST && linkat(file.Get(), "", folder, final.constData(), AT_EMPTY_PATH) == 0))
            return {};
        return Failure{errno == EEXIST || NameRefused(errno) ? Outcome::CannotCreate : Outcome::WriteError, "link",
                       errno};
    }

    // Puts the file at final where the file checked is still there, the one step that swaps the two
    // names, then a look at what came out, put back when it was not that file; changed tells. On a
    // file system without the swap, a look right before a plain rename.
    Result Exchange(const QByteArray &final, const struct stat &checked, bool &changed)
    {
        changed = false;
        if (renameat2(folder, name.constData(), folder, final.constData(), RENAME_EXCHANGE) != 0) {
            if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                return Failure{NameRefused(errno) ? Outcome::CannotCreate : Outcome::WriteError, "rename", errno};
            struct stat now {};
            if (fstatat(folder, final.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !StillChecked(now, checked)) {
                changed = true;
                return {};
            }
            return Rename(final, true);
        }
        struct stat out {};
        if (fstatat(folder, name.constData(), &out, AT_SYMLINK_NOFOLLOW) == 0 && StillChecked(out, checked)) {
            Discard(); // the old file's last name
            return {};
        }
        changed = true;
        if (renameat2(folder, name.constData(), folder, final.constData(), RENAME_EXCHANGE) != 0) {
            Failure failure{Outcome::WriteError, "rename back", errno};
            failure.note = QStringLiteral("what was found at the name is kept as ") + QFile::decodeName(name);
            name.clear(); // never removed: it is not ours
            return failure;
        }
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
                return CreateFailureIn(folder, step, errno);
        }
        return CreateFailure(step, EEXIST);
    }

    int folder;
    Descriptor file;
    QByteArray name; // empty while unnamed, and once it has its final name
};

// Makes a copy of old bytes the saving user's alone (0600, without the ACL a folder's default ACL
// gives a new file), whoever else may read or write the file itself: nobody else reads it, and
// nobody changes what a restore puts back.
bool MakePrivate(int fd)
{
    // A file system that keeps no modes or ACLs of its own (FAT through FUSE) shows every file alike.
    const auto none = [](int error) { return error == EOPNOTSUPP || error == ENOSYS || error == EPERM; };
    if (fremovexattr(fd, "system.posix_acl_access") != 0 && errno != ENODATA && !none(errno))
        return false;
    return fchmod(fd, 0600) == 0 || none(errno);
}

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

    Result Make(int fileFolder, const Target &target, int from)
    {
        Result beside = AppendOnly(fileFolder) // the copy could never be removed there
                            ? Result(Failure{Outcome::CannotCreate, "create copy", EPERM})
                            : MakeIn(Descriptor(fcntl(fileFolder, F_DUPFD_CLOEXEC, 0)), target.folder, target.name,
                                     false, from);
        if (!beside || !FolderRefuses(beside->error))
            return beside;
        QByteArray cache;
        Descriptor cacheFolder = CacheFolder(cache, beside->note);
        if (!cacheFolder.Valid())
            return beside;
        RemoveStaleTemporaries(cacheFolder.Get());
        return MakeIn(std::move(cacheFolder), cache, target.Path(), true, from);
    }
    int Get() const { return file.Get(); }
    void Keep() { keep = true; }
    QByteArray Path() const { return where + '/' + name; }

    // Whether the copy can hold nothing but the old bytes: still the saving user's alone, with no
    // other name, so nobody else could have written it since it was made.
    bool Trusted() const
    {
        struct stat now {};
        if (fstat(file.Get(), &now) != 0 || now.st_nlink > 1) // none: removed by one who may write the folder
            return false;
        if (Private(now))
            return true;
        // Where the file system keeps no owner or mode (FAT, NTFS without permission mapping), the copy
        // shows what every file there shows, the file itself too; only a change since it was made tells.
        return !Private(made) && now.st_uid == made.st_uid && now.st_mode == made.st_mode;
    }
    // For the error output, once the copy stays: where the old bytes are, or why the copy was not
    // put back.
    QString Kept() const
    {
        const QString path = QFile::decodeName(Path());
        if (Trusted())
            return QStringLiteral("the old bytes are kept in ") + path;
        return QStringLiteral("the copy %1 was not put back, as others could have written it since; it is kept")
            .arg(path);
    }

private:
    // The copy of the file of, in the folder folderFd (which it takes) at folderPath.
    Result MakeIn(Descriptor folderFd, const QByteArray &folderPath, const QByteArray &of, bool cached, int from)
    {
        folder = std::move(folderFd);
        where = folderPath;
        if (!folder.Valid())
            return CreateFailure("create copy", errno);
        TemporaryFile copy(folder.Get());
        qint64 copied = 0;
        if (Result failure = copy.Create("create copy"))
            return failure;
        if (!MakePrivate(copy.Get()))
            return Failure{Outcome::CannotCreate, "private copy", errno};
        if (Result failure = CopyBytes(from, copy.Get(), FileStep::Copy, copied))
            return failure;
        if (Result failure = SyncData(copy.Get(), FileStep::Copy, "sync copy"))
            return failure;
        if (Result failure = copy.Name(MakePrivate))
            return failure;
        file = Descriptor(fcntl(copy.Get(), F_DUPFD_CLOEXEC, 0));
        if (fstat(file.Get(), &made) != 0)
            return Failure{Outcome::WriteError, "look at copy", errno};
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

    static bool Private(const struct stat &status) { return status.st_uid == geteuid() && !(status.st_mode & 022); }

    Descriptor folder, file;
    struct stat made {}; // the copy once it was whole
    QByteArray where, name; // name: empty until the copy has its name
    bool keep = false;
};

// Puts the old bytes back from the copy and reads them back; false when they are not there whole, or
// when the copy may no longer hold them alone.
bool Restore(int file, const Backup &backup)
{
    qint64 restored = 0;
    return backup.Trusted() && !CopyBytes(backup.Get(), file, FileStep::Restore, restored) && Truncate(file, restored)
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

    // From the copy on: the copy must be of the bytes no other save of ours is writing.
    if (Result failure = LockForSave(file.Get()))
        return failure;

    Backup backup;
    if (Result failure = backup.Make(folder, target, file.Get()))
        return failure;
    const Privileges privileges = PrivilegesOf(file.Get());
    const auto keepCopy = [&backup](Failure failure) {
        backup.Keep();
        failure.note = backup.Kept();
        return failure;
    };
    // After a failure: the old bytes back from the copy, or the copy kept; and what their writing
    // took from the file (set-id bits, a capability) given back.
    const auto putBack = [&](Failure failure) {
        if (!Restore(file.Get(), backup))
            failure = keepCopy(failure);
        if (!GiveBack(file.Get(), privileges))
            failure.note += (failure.note.isEmpty() ? QString() : QStringLiteral("; "))
                            + QStringLiteral("the file is left without its set-id bits or capability");
        return failure;
    };
    qint64 written = 0;
    Checksum sum;
    Result failure;
    if (::lseek(file.Get(), 0, SEEK_SET) != 0)
        failure = Failure{Outcome::WriteError, "seek", errno};
    try {
        if (!failure)
            failure = WriteProduced(file.Get(), produce, written, &sum);
    } catch (...) {
        // The text could not be made to its end (no memory to encode it): the old bytes go back
        // before the failure travels on, or the copy stays.
        try {
            putBack(Failure{Outcome::WriteError, "produce", EIO});
        } catch (...) {
            keepCopy(Failure{Outcome::WriteError, "produce", EIO});
        }
        throw;
    }
    if (!failure && !Truncate(file.Get(), written))
        failure = Failure{Outcome::WriteError, "truncate", errno};
    if (!failure && !GiveBack(file.Get(), privileges))
        failure = Failure{Outcome::WriteError, "give back set-id bits or capability", EPERM};
    // Another program may write the file whatever lock this save holds: what it wrote in between is
    // neither text, and its bytes are not ours to put back over. The file is read back beside the
    // sync, which mostly waits for the disk: the cache holds what the file holds from the last write
    // on, and another program's write lands there first.
    std::future<bool> readBack;
    if (!failure) {
        try {
            readBack = std::async(std::launch::async, HoldsWritten, file.Get(), written, sum.Value());
        } catch (const std::system_error &) {
            // No thread to spare: read back after the sync.
        }
    }
    if (!failure)
        failure = SyncData(file.Get(), FileStep::Sync, "sync");
    const bool heldWritten = readBack.valid() ? readBack.get()
                                              : !failure && HoldsWritten(file.Get(), written, sum.Value());
    if (!failure && !heldWritten)
        return keepCopy(Failure{Outcome::WriteError, "read back", EBUSY});
    if (failure)
        return putBack(*failure);
    return failure;
}

// One try; changed when what was at the name changed between the look and the rename, nothing
// replaced.
Result SaveOnce(const Target &target, const Producer &produce, bool &changed)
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
    const bool appendOnly = AppendOnly(folder.Get());
    if (exists && (old.st_nlink > 1 || IsMountPoint(folder.Get(), target.name) || appendOnly))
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
    if (Result failure = file.Create("create", appendOnly))
        return exists && FolderRefuses(failure->error) ? SaveInPlace(folder.Get(), target, old, produce) : failure;
    if (!prepare(file.Get())) {
        file.Discard();
        return SaveInPlace(folder.Get(), target, old, produce);
    }
    const Privileges privileges = PrivilegesOf(file.Get());
    qint64 written = 0;
    if (Result failure = WriteProduced(file.Get(), produce, written))
        return failure;
    if (!GiveBack(file.Get(), privileges)) { // as where CarryOver fails; in place that failure is told
        file.Discard();
        return SaveInPlace(folder.Get(), target, old, produce);
    }
    if (Result failure = SyncData(file.Get(), FileStep::Sync, "sync"))
        return failure;
    if (appendOnly) { // a new name only, from the unnamed file at once
        if (Result failure = file.LinkAs(target.name))
            return failure;
        return SyncFolder(folder.Get());
    }
    if (Result failure = file.Name(prepare))
        return failure;
    if (!file.Close())
        return Failure{Outcome::WriteError, "close", errno};
    if (TakeInjectedFailure(FileStep::Commit))
        return Injected(Outcome::WriteError, "rename");
    // A new name is taken only where there is still none: a file another program made there in the
    // meantime was not asked about. An old one is replaced only while it is the file looked at.
    if (Result failure = exists ? file.Exchange(target.name, old, changed) : file.Rename(target.name, false)) {
        // A mount point the kernel did not tell as one, or a folder that took the file but not the
        // rename: the file itself may still be written.
        if (exists && (failure->error == EBUSY || failure->error == EXDEV)) {
            file.Discard();
            return SaveInPlace(folder.Get(), target, old, produce);
        }
        if (failure->error == EEXIST)
            failure->outcome = Outcome::CannotCreate;
        return failure;
    }
    if (changed)
        return {};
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

// Another program that replaced the file, or gave it a second name, between the look and the rename
// makes the save start again from the name, so it is judged as it is now; a few times at most. A
// name that became a link meanwhile is not followed: its target is no file the user chose.
Result Save(const QString &name, const Producer &produce)
{
    QByteArray chosen;
    for (int attempt = 1;; ++attempt) {
        const auto target = ResolveName(name);
        if (const auto *failure = std::get_if<Failure>(&target))
            return *failure;
        if (chosen.isEmpty())
            chosen = std::get<Target>(target).Path();
        else if (std::get<Target>(target).Path() != chosen)
            return Failure{Outcome::CannotCreate, "look up", ESTALE};
        bool changed = false;
        Result result = SaveOnce(std::get<Target>(target), produce, changed);
        if (!changed)
            return result;
        if (attempt == 3)
            return Failure{Outcome::WriteError, "rename", EBUSY};
    }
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
