// What the steps of a save share: how a failed step is told, descriptors that close themselves, and
// the names and attributes a save gives the files it makes.
#pragma once

#include "platform/files/files.h"

#include <QByteArray>
#include <QString>
#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform::save {

// How a failed save ends, and which step failed with which system error: the message tells only
// the first; the rest goes to the error output for whoever looks into it.
enum class Outcome { CannotCreate, WriteError };
struct Failure {
    Outcome outcome;
    const char *step;
    int error;
    QString note = {}; // more for the error output, such as where the old bytes were kept
};
using Result = std::optional<Failure>;

// A step the seam made fail looks like an input/output error of the kernel.
inline Failure Injected(Outcome outcome, const char *step) { return {outcome, step, EIO}; }

// No room is a write error at whatever step it shows (a full btrfs refuses already the new file).
inline bool NoRoom(int error) { return error == ENOSPC || error == EDQUOT; }
inline Failure CreateFailure(const char *step, int error)
{
    return {NoRoom(error) ? Outcome::WriteError : Outcome::CannotCreate, step, error};
}

class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : fd(descriptor) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor(Descriptor &&other) noexcept : fd(std::exchange(other.fd, -1)) {}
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

// Names (savenames.cpp).

// A name for a file while a save writes it: ".kleintext-", then who writes it (this boot, process
// namespace and process), then six random letters. Short enough beside any name.
QByteArray TemporaryName();
// Removes the temporaries in folder that a save which can no longer run left behind: named after a
// process of this boot and namespace that has ended (or this one, between its saves), and regular
// files of the saving user's own with no other name; nothing through a link.
void RemoveStaleTemporaries(int folder);
// The name of a copy of name's old bytes: name, six random letters, ".kleintext-alt", the name cut
// short (at a character) where the whole would be longer than nameMax.
QByteArray CopyName(const QByteArray &name, size_t nameMax);
// Where a copy goes when the file's folder takes none: the user's cache folder (made if missing),
// opened, at path; and the name the copy of path gets there, the path written into it with '%'
// escapes. Only a real folder of the user's own is used, made 0700 where others had access; a link
// or another user's folder is refused (an invalid descriptor, why in refused).
Descriptor CacheFolder(QByteArray &path, QString &refused);
QByteArray CachedCopyName(const QByteArray &path, size_t nameMax);
size_t NameMax(int folder);

// Attributes (saveattributes.cpp).

// A file's extended attributes (ACLs and security labels among them), as the process may read them.
struct Attributes {
    std::vector<std::pair<QByteArray, QByteArray>> values;
};
// False when the file has attributes the process cannot read.
bool ReadAttributes(const QByteArray &path, Attributes &attributes);
// Gives the new file fd what the old file was: owner, group, extended attributes and mode. False
// where the result differs from old, since the process may not or the file system refused; what a
// file system cannot store at all (owners on FAT) it did not store for the old file either, so the
// result is judged, not each call.
bool CarryOver(int fd, const struct stat &old, const Attributes &attributes);
// What the kernel takes from a file at its first write (and at a change of owner), which a save
// gives back after its last: the set-user-ID and set-group-ID bits, unless root writes, and the
// file capability, whoever writes. Read before the first write.
struct Privileges {
    mode_t mode = 0;
    std::optional<QByteArray> capability;
};
Privileges PrivilegesOf(int fd);
// Gives fd back its mode and capability as they were before writing. False where the result differs,
// as CarryOver judges: only the file's owner may set the bits again, only root the capability.
bool GiveBack(int fd, const Privileges &privileges);
// Gives a file made with mode 0600 what a new file in folder gets: the permissions of the folder's
// default ACL, or 0666 less the umask.
void GiveNewFileMode(int fd, int folder);

} // namespace platform::save
