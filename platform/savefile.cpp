// The save: a few POSIX steps in the target's folder, each one's result checked and kept (a failed
// sync included, which QSaveFile ignores), so a save is reported done only once the new bytes and
// their name are on disk, and the file keeps its mode, owner, group and other names.
#include "platform/files.h"

#include "platform/errors.h"
#include "platform/fileseam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

using Producer = std::function<void(const Writer &)>;

// How a failed save ends, and which step failed with which system error: the message tells only
// the first; the rest goes to the error output for whoever looks into it.
enum class Outcome { CannotCreate, WriteError };
struct Failure {
    Outcome outcome;
    const char *step;
    int error;
};
using Result = std::optional<Failure>;

// A step the seam made fail looks like an input/output error of the kernel.
Failure Injected(Outcome outcome, const char *step) { return {outcome, step, EIO}; }

class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : fd(descriptor) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        std::swap(fd, other.fd);
        return *this;
    }

    int Get() const { return fd; }
    bool Valid() const { return fd >= 0; }
    // Closes now; false when the system reports a failure of earlier writes here (as NFS may).
    bool Close() { return ::close(std::exchange(fd, -1)) == 0; }

private:
    int fd;
};

template <class Call>
auto Retried(Call call)
{
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

// The file a name stands for: its folder and its last part, through symbolic links (a dangling
// link gets its target created).
struct Target {
    QByteArray folder, name;
};

Target Resolve(const QString &name)
{
    QFileInfo info(name);
    for (int hops = 0; hops < 40 && info.isSymLink(); ++hops)
        info.setFile(info.symLinkTarget());
    return {QFile::encodeName(info.absolutePath()), QFile::encodeName(info.fileName())};
}

size_t NameMax(int folder)
{
    const long longest = fpathconf(folder, _PC_NAME_MAX);
    return longest > 0 ? size_t(longest) : NAME_MAX;
}

QByteArray CopyName(QByteArray name, size_t nameMax)
{
    const QByteArray suffix(".kleintext-alt");
    if (const qsizetype room = qsizetype(nameMax) - suffix.size(); name.size() > room) {
        qsizetype cut = room;
        while (cut > 0 && (uchar(name[cut]) & 0xC0) == 0x80) // not inside a UTF-8 character
            --cut;
        name.truncate(cut);
    }
    return name + suffix;
}

// A name of our own, short enough beside any target name.
QByteArray ShortName()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name(".kleintext-");
    for (int i = 0; i < 6; ++i)
        name.append(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return name;
}

// "Not supported" on that file system is no failure: there is nothing more to wait for.
bool Unsupported(int error) { return error == EINVAL || error == EOPNOTSUPP; }

Result SyncData(int fd, FileStep step, const char *what)
{
    if (Fails(step))
        return Injected(Outcome::WriteError, what);
    if (Retried([fd] { return fdatasync(fd); }) == 0 || Unsupported(errno))
        return {};
    return Failure{Outcome::WriteError, what, errno};
}

Result SyncFolder(int folder)
{
    if (Fails(FileStep::SyncFolder))
        return Injected(Outcome::WriteError, "sync folder");
    if (Retried([folder] { return fsync(folder); }) == 0 || Unsupported(errno))
        return {};
    return Failure{Outcome::WriteError, "sync folder", errno};
}

Result WriteAll(int fd, QByteArrayView bytes, FileStep step = FileStep::Write)
{
    while (!bytes.isEmpty()) {
        if (Fails(step))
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
        if (Fails(step))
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

// The replacement while it is written: unnamed where the file system offers that, so nothing is
// left behind whatever happens; otherwise under a short name of its own, removed unless it took
// the target's place.
class NewFile {
public:
    explicit NewFile(int folderFd) : folder(folderFd) {}
    ~NewFile() { Discard(); }
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    int Get() const { return file.Get(); }

    Result Create()
    {
        if (Fails(FileStep::Create))
            return Injected(Outcome::CannotCreate, "create");
        if (!Fails(FileStep::UnnamedTemporary)) {
            file = Descriptor(openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
            if (file.Valid())
                return {};
            // EISDIR: a kernel without unnamed files; EOPNOTSUPP: a file system without them.
            if (errno != EISDIR && errno != EOPNOTSUPP)
                return Failure{Outcome::CannotCreate, "create", errno};
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray candidate = ShortName();
            file = Descriptor(openat(folder, candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (file.Valid()) {
                name = candidate;
                return {};
            }
            if (errno != EEXIST)
                return Failure{Outcome::CannotCreate, "create", errno};
        }
        return Failure{Outcome::CannotCreate, "create", EEXIST};
    }

    // Gives the file a name (an unnamed one gets a short name of its own), closes it, and renames
    // it over the target.
    Result Replace(const QByteArray &target)
    {
        if (name.isEmpty()) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.Get());
            for (int attempt = 0; attempt < 100 && name.isEmpty(); ++attempt) {
                const QByteArray candidate = ShortName();
                if (linkat(AT_FDCWD, self.constData(), folder, candidate.constData(), AT_SYMLINK_FOLLOW) == 0
                    || linkat(file.Get(), "", folder, candidate.constData(), AT_EMPTY_PATH) == 0)
                    name = candidate;
                else if (errno != EEXIST)
                    return Failure{Outcome::WriteError, "link", errno};
            }
            if (name.isEmpty())
                return Failure{Outcome::WriteError, "link", EEXIST};
        }
        if (!file.Close())
            return Failure{Outcome::WriteError, "close", errno};
        if (Fails(FileStep::Commit))
            return Injected(Outcome::WriteError, "rename");
        if (renameat(folder, name.constData(), folder, target.constData()) != 0)
            return Failure{Outcome::WriteError, "rename", errno};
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
    int folder;
    Descriptor file;
    QByteArray name; // empty while unnamed, and once it has replaced the target
};

// Gives the new file the old one's owner, group and mode; false where the process may not (a
// user's file of another owner or group, a file system that does not keep them).
bool TakeOver(int fd, const struct stat &old)
{
    struct stat now {};
    if (fstat(fd, &now) != 0)
        return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    // After the owner, since a change of owner clears the set-user and set-group bits.
    constexpr mode_t bits = 07777;
    if (fchmod(fd, old.st_mode & bits) != 0 || fstat(fd, &now) != 0)
        return false;
    return now.st_uid == old.st_uid && now.st_gid == old.st_gid && (now.st_mode & bits) == (old.st_mode & bits);
}

// The copy of the old bytes beside a file written in place; removed unless told to stay.
class Copy {
public:
    Copy(int folderFd, QByteArray copyName) : folder(folderFd), name(std::move(copyName)) {}
    // Best effort: the bytes it was for are on disk in the file itself; a stale copy that comes
    // back after a crash only keeps saves in place of this file from running until it is removed.
    ~Copy()
    {
        if (file.Valid() && !keep && unlinkat(folder, name.constData(), 0) == 0)
            fsync(folder);
    }
    Copy(const Copy &) = delete;
    Copy &operator=(const Copy &) = delete;

    // Never over an earlier copy: it may hold the only old bytes of a save that failed before.
    Result Create(const struct stat &old)
    {
        if (Fails(FileStep::Create))
            return Injected(Outcome::CannotCreate, "create copy");
        file = Descriptor(openat(folder, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.Valid())
            return Failure{Outcome::CannotCreate, "create copy", errno};
        // The file's owner may read the copy where the process may hand it over; otherwise only
        // the saving user can.
        if (fchown(file.Get(), old.st_uid, old.st_gid) == 0)
            fchmod(file.Get(), old.st_mode & 0777);
        return {};
    }
    int Get() const { return file.Get(); }
    void Keep() { keep = true; }

private:
    int folder;
    QByteArray name;
    Descriptor file;
    bool keep = false;
};

// Writes the new bytes over the file itself, which keeps its other names, owner, group and mode.
// The old bytes go to a copy beside it first and come back from there when the writing fails; only
// when that fails too does the copy stay, the one place the old bytes are then.
Result SaveInPlace(int folder, const Target &target, const struct stat &old, const Producer &produce)
{
    Descriptor file(openat(folder, target.name.constData(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!file.Valid())
        return Failure{Outcome::CannotCreate, "open in place", errno};
    struct stat now {};
    if (fstat(file.Get(), &now) != 0 || now.st_dev != old.st_dev || now.st_ino != old.st_ino)
        return Failure{Outcome::CannotCreate, "open in place", ESTALE}; // replaced in between

    Copy copy(folder, CopyName(target.name, NameMax(folder)));
    qint64 oldSize = 0;
    if (Result failure = copy.Create(old))
        return failure;
    if (Result failure = CopyBytes(file.Get(), copy.Get(), FileStep::Copy, oldSize))
        return failure;
    if (Result failure = SyncData(copy.Get(), FileStep::Copy, "sync copy"))
        return failure;
    if (Result failure = SyncFolder(folder)) // the copy's name must outlive a crash while writing
        return failure;

    qint64 written = 0;
    Result failure;
    if (::lseek(file.Get(), 0, SEEK_SET) != 0)
        failure = Failure{Outcome::WriteError, "seek", errno};
    if (!failure)
        failure = WriteProduced(file.Get(), produce, written);
    if (!failure && Retried([&] { return ftruncate(file.Get(), written); }) != 0)
        failure = Failure{Outcome::WriteError, "truncate", errno};
    if (!failure)
        failure = SyncData(file.Get(), FileStep::Sync, "sync");
    if (failure) {
        qint64 restored = 0;
        const bool back = !CopyBytes(copy.Get(), file.Get(), FileStep::Restore, restored)
                          && Retried([&] { return ftruncate(file.Get(), restored); }) == 0
                          && !SyncData(file.Get(), FileStep::Restore, "sync restored");
        if (!back)
            copy.Keep();
    }
    return failure;
}

Result Save(const Target &target, const Producer &produce)
{
    Descriptor folder(open(target.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid())
        return Failure{Outcome::CannotCreate, "open folder", errno};
    if (target.name.isEmpty())
        return Failure{Outcome::CannotCreate, "name", EISDIR};
    struct stat old {};
    const bool exists = fstatat(folder.Get(), target.name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT)
        return Failure{Outcome::CannotCreate, "look up", errno};
    // A folder, pipe, device or socket is no text file: replacing one breaks what it is for, and
    // writing into one may wait forever.
    if (exists && !S_ISREG(old.st_mode))
        return Failure{Outcome::CannotCreate, "not a regular file", S_ISDIR(old.st_mode) ? EISDIR : EINVAL};
    if (exists && old.st_nlink > 1)
        return SaveInPlace(folder.Get(), target, old, produce);

    NewFile file(folder.Get());
    if (Result failure = file.Create())
        return failure;
    if (exists && !TakeOver(file.Get(), old)) {
        file.Discard();
        return SaveInPlace(folder.Get(), target, old, produce);
    }
    qint64 written = 0;
    if (Result failure = WriteProduced(file.Get(), produce, written))
        return failure;
    if (Result failure = SyncData(file.Get(), FileStep::Sync, "sync"))
        return failure;
    if (Result failure = file.Replace(target.name))
        return failure;
    return SyncFolder(folder.Get()); // the new file is in place; whether its name survives a crash is not sure
}

} // namespace

QString InPlaceCopyName(const QString &name)
{
    const Target target = Resolve(name);
    const Descriptor folder(open(target.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const QByteArray copy = CopyName(target.name, folder.Valid() ? NameMax(folder.Get()) : NAME_MAX);
    return QDir(QFile::decodeName(target.folder)).filePath(QFile::decodeName(copy));
}

void WriteFile(const QString &name, const Producer &produce)
{
    const Result failure =
        name.isEmpty() ? Result(Failure{Outcome::CannotCreate, "name", ENOENT}) : Save(Resolve(name), produce);
    if (!failure)
        return;
    std::fprintf(stderr, "kleintext: %s: %s: %s\n", qPrintable(name), failure->step, std::strerror(failure->error));
    if (failure->outcome == Outcome::CannotCreate)
        throw Error(QStringLiteral("Datei %1 kann nicht erstellt werden").arg(name));
    throw Error(QStringLiteral("Stream-Schreibfehler"));
}

} // namespace platform
