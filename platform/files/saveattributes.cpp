// What a replacing file takes over from the file it replaces (owner, group, extended attributes with
// ACLs and security labels, mode), and the permissions a new file gets.
#include "platform/files/savesupport.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <fcntl.h>
#include <sys/xattr.h>

namespace platform::save {
namespace {

const char kAccessAcl[] = "system.posix_acl_access";
const char kDefaultAcl[] = "system.posix_acl_default";
const char kCapability[] = "security.capability";

bool NoAttributes(int error) { return error == ENOTSUP || error == ENOSYS; }

// Reads a list or a value whose size can change between asking for it and reading it.
template <class Call>
std::optional<QByteArray> Sized(Call call)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0)
            return std::nullopt;
        QByteArray bytes(size, Qt::Uninitialized);
        const ssize_t got = call(bytes.data(), size_t(bytes.size()));
        if (got >= 0)
            return bytes.left(got);
        if (errno != ERANGE)
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QByteArray> ValueOf(int fd, const char *name)
{
    // A folder open only for finding names (O_PATH: a drop folder) takes no fgetxattr; its path
    // through /proc does, as the user may read its attributes all the same.
    if (fcntl(fd, F_GETFL) & O_PATH) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        return Sized([&](char *buffer, size_t size) { return getxattr(self.constData(), name, buffer, size); });
    }
    return Sized([&](char *buffer, size_t size) { return fgetxattr(fd, name, buffer, size); });
}

QList<QByteArray> NamesOf(int fd)
{
    const std::optional<QByteArray> list = Sized(
        [&](char *buffer, size_t size) { return flistxattr(fd, buffer, size); });
    QList<QByteArray> names = list ? list->split('\0') : QList<QByteArray>();
    names.removeAll(QByteArray());
    return names;
}

mode_t Umask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            bool octal = false;
            const uint mask = line.startsWith("Umask:") ? line.mid(6).trimmed().toUInt(&octal, 8) : 0;
            if (octal)
                return mode_t(mask);
        }
    }
    const mode_t mask = ::umask(022); // a kernel without the field: read by setting it back
    ::umask(mask);
    return mask;
}

// The access ACL a file created with mode 0666 gets from a folder's default ACL: the owner, the
// group class (the mask where there is one) and others limited to read and write.
std::optional<QByteArray> InheritedAcl(QByteArray acl)
{
    enum : quint16 { UserObj = 0x01, GroupObj = 0x04, Mask = 0x10, Other = 0x20 };
    constexpr int header = 4, entry = 8;
    if (acl.size() < header || (acl.size() - header) % entry != 0 || qFromLittleEndian<quint32>(acl.constData()) != 2)
        return std::nullopt;
    bool hasMask = false;
    for (qsizetype at = header; at < acl.size(); at += entry)
        hasMask |= qFromLittleEndian<quint16>(acl.constData() + at) == Mask;
    for (qsizetype at = header; at < acl.size(); at += entry) {
        const quint16 tag = qFromLittleEndian<quint16>(acl.constData() + at);
        if (tag == UserObj || tag == Other || tag == (hasMask ? Mask : GroupObj)) {
            char *perm = acl.data() + at + 2;
            qToLittleEndian<quint16>(qFromLittleEndian<quint16>(perm) & 06, perm);
        }
    }
    return acl;
}

} // namespace

bool ReadAttributes(const QByteArray &path, Attributes &attributes)
{
    const std::optional<QByteArray> list = Sized(
        [&](char *buffer, size_t size) { return llistxattr(path.constData(), buffer, size); });
    if (!list)
        return NoAttributes(errno);
    for (const QByteArray &name : list->split('\0')) {
        if (name.isEmpty())
            continue;
        const std::optional<QByteArray> value = Sized(
            [&](char *buffer, size_t size) { return lgetxattr(path.constData(), name.constData(), buffer, size); });
        if (!value && errno == ENODATA) // removed in between
            continue;
        if (!value)
            return false;
        attributes.values.emplace_back(name, *value);
    }
    return true;
}

bool CarryOver(int fd, const struct stat &old, const Attributes &attributes)
{
    struct stat now {};
    if (fstat(fd, &now) != 0)
        return false;
    // First the owner, since a change of owner clears set-user bits and file capabilities. Whether
    // it took is judged with the rest at the end.
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0
        && errno != EPERM && !NoAttributes(errno))
        return false;
    for (const auto &[name, value] : attributes.values) {
        if (ValueOf(fd, name.constData()) == value)
            continue; // a label the new file was given already, say
        if (fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0) != 0)
            return false;
    }
    // An ACL or user attribute the new file got from its folder that the old file did not have.
    for (const QByteArray &name : NamesOf(fd)) {
        const bool had = std::any_of(attributes.values.begin(), attributes.values.end(),
                                     [&](const auto &attribute) { return attribute.first == name; });
        if (!had && (name == kAccessAcl || name.startsWith("user.")) && fremovexattr(fd, name.constData()) != 0)
            return false;
    }
    // Last, as an ACL's mask is the group bits.
    constexpr mode_t bits = 07777;
    (void)fchmod(fd, old.st_mode & bits);
    if (fstat(fd, &now) != 0)
        return false;
    return now.st_uid == old.st_uid && now.st_gid == old.st_gid && (now.st_mode & bits) == (old.st_mode & bits);
}

Privileges PrivilegesOf(int fd)
{
    struct stat status {};
    if (fstat(fd, &status) != 0)
        return {};
    return {status.st_mode & 07777, ValueOf(fd, kCapability)};
}

bool GiveBack(int fd, const Privileges &privileges)
{
    if (!(privileges.mode & (S_ISUID | S_ISGID)) && !privileges.capability)
        return true; // nothing a write takes
    // The mode last, as in CarryOver.
    const std::optional<QByteArray> &capability = privileges.capability;
    const bool capable = !capability || ValueOf(fd, kCapability) == capability
                         || fsetxattr(fd, kCapability, capability->constData(), size_t(capability->size()), 0) == 0;
    struct stat now {};
    if (fstat(fd, &now) != 0)
        return false;
    if ((now.st_mode & 07777) != privileges.mode)
        (void)fchmod(fd, privileges.mode); // judged below, as the kernel may drop a bit silently
    return capable && fstat(fd, &now) == 0 && (now.st_mode & 07777) == privileges.mode;
}

void GiveNewFileMode(int fd, int folder)
{
    if (const std::optional<QByteArray> defaults = ValueOf(folder, kDefaultAcl)) {
        const std::optional<QByteArray> acl = InheritedAcl(*defaults);
        if (acl && fsetxattr(fd, kAccessAcl, acl->constData(), size_t(acl->size()), 0) == 0)
            return;
    }
    (void)fchmod(fd, 0666 & ~Umask()); // a file system without modes keeps its own
}

} // namespace platform::save
