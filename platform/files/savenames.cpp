// The names a save gives the files it makes, and the clean-up of temporaries a killed save left.
#include "platform/files/savesupport.h"

#include <QFile>
#include <QRandomGenerator>

#include <climits>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform::save {
namespace {

const QByteArray kTemporary(".kleintext-");
const QByteArray kCopySuffix(".kleintext-alt");

QByteArray RandomLetters()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name;
    for (int i = 0; i < 6; ++i)
        name.append(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return name;
}

QByteArray ReadSmallFile(const char *path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.read(256).trimmed() : QByteArray();
}

// This boot and this process namespace, so that a process number in a name can be looked up: the
// same number on another boot, machine (a shared folder) or container may be another process that
// still writes. Empty when either is unknown; such names are then never taken for stale.
const QByteArray &Writer()
{
    static const QByteArray writer = [] {
        const QByteArray boot = ReadSmallFile("/proc/sys/kernel/random/boot_id").left(8);
        char link[64] = {};
        const ssize_t size = readlink("/proc/self/ns/pid", link, sizeof link - 1);
        QByteArray space = size > 0 ? QByteArray(link, size) : QByteArray(); // "pid:[4026531836]"
        space = space.mid(space.indexOf('[') + 1).chopped(space.endsWith(']') ? 1 : 0);
        bool number = false;
        const qulonglong inode = space.toULongLong(&number);
        if (boot.size() != 8 || !number)
            return QByteArray();
        return boot + '-' + QByteArray::number(inode, 36);
    }();
    return writer;
}

// The process that named a temporary, when it is one of this boot and namespace.
std::optional<pid_t> WriterOf(const QByteArray &name)
{
    if (Writer().isEmpty() || !name.startsWith(kTemporary + Writer() + '-'))
        return std::nullopt;
    const QList<QByteArray> rest = name.mid(kTemporary.size() + Writer().size() + 1).split('-');
    bool number = false;
    const qlonglong pid = rest.size() == 2 && rest[1].size() == 6 ? rest[0].toLongLong(&number) : 0;
    if (!number || pid <= 0 || pid > INT_MAX)
        return std::nullopt;
    return pid_t(pid);
}

} // namespace

QByteArray TemporaryName()
{
    const QByteArray writer = Writer().isEmpty() ? QByteArray("x") : Writer();
    return kTemporary + writer + '-' + QByteArray::number(getpid()) + '-' + RandomLetters();
}

void RemoveStaleTemporaries(int folder)
{
    const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0)
        return;
    DIR *entries = fdopendir(listed);
    if (!entries) {
        ::close(listed);
        return;
    }
    while (const dirent *entry = readdir(entries)) {
        const QByteArray name(entry->d_name);
        const std::optional<pid_t> writer = WriterOf(name);
        // This process saves one file at a time, so its own leftovers are stale too.
        if (!writer || (*writer != getpid() && (kill(*writer, 0) == 0 || errno != ESRCH)))
            continue;
        // Only a file of this user's own with no other name: a name of the pattern in a shared folder
        // may be another user's file, or a second name of a file that lives on elsewhere. Looked up
        // right before it goes; whoever could give the name to another file meanwhile may write the
        // folder and so remove that file himself (in a sticky folder, only his own).
        struct stat status {};
        if (fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)
            && status.st_nlink == 1 && status.st_uid == geteuid())
            unlinkat(folder, entry->d_name, 0);
    }
    closedir(entries);
}

size_t NameMax(int folder)
{
    const long longest = fpathconf(folder, _PC_NAME_MAX);
    return longest > 0 ? size_t(longest) : NAME_MAX;
}

QByteArray CopyName(const QByteArray &name, size_t nameMax)
{
    const QByteArray suffix = '.' + RandomLetters() + kCopySuffix;
    QByteArray kept = name;
    if (const qsizetype room = qsizetype(nameMax) - suffix.size(); kept.size() > room) {
        qsizetype cut = room;
        while (cut > 0 && (uchar(kept[cut]) & 0xC0) == 0x80) // not inside a UTF-8 character
            --cut;
        kept.truncate(cut);
    }
    return kept + suffix;
}

Descriptor CacheFolder(QByteArray &path, QString &refused)
{
    QByteArray base = qgetenv("XDG_CACHE_HOME");
    if (!base.startsWith('/')) {
        const QByteArray home = qgetenv("HOME");
        if (!home.startsWith('/'))
            return Descriptor();
        base = home + "/.cache";
    }
    path = base + "/kleintext";
    for (qsizetype slash = path.indexOf('/', 1); slash != -1; slash = path.indexOf('/', slash + 1)) {
        const QByteArray part = path.left(slash);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return Descriptor();
    }
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return Descriptor();
    // Used only through this descriptor from here on, so what was checked is what is used.
    Descriptor folder(open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const int error = errno;
    const QString shown = QFile::decodeName(path);
    if (!folder.Valid()) {
        if (error == ELOOP || error == ENOTDIR)
            refused = QStringLiteral("the cache folder %1 is a link or no folder").arg(shown);
        return Descriptor();
    }
    struct stat status {};
    if (fstat(folder.Get(), &status) != 0)
        return Descriptor();
    if (status.st_uid != geteuid()) {
        refused = QStringLiteral("the cache folder %1 is another user's (%2)").arg(shown).arg(status.st_uid);
        return Descriptor();
    }
    // A folder others may list or write would let them read, remove or replace the copy.
    if ((status.st_mode & 077) && fchmod(folder.Get(), 0700) != 0) {
        refused = QStringLiteral("the cache folder %1 is open to others and cannot be made private").arg(shown);
        return Descriptor();
    }
    return folder;
}

QByteArray CachedCopyName(const QByteArray &path, size_t nameMax)
{
    QByteArray escaped;
    for (const char c : path)
        escaped += c == '%' ? QByteArray("%25") : c == '/' ? QByteArray("%2F") : QByteArray(1, c);
    const qsizetype room = qsizetype(nameMax) - 1 - 6 - kCopySuffix.size();
    // The end of the path tells most (the file's own name): a long one loses its start, never in the
    // middle of a character or an escape.
    qsizetype from = std::max<qsizetype>(0, escaped.size() - room);
    while (from < escaped.size() && from > 0
           && ((uchar(escaped[from]) & 0xC0) == 0x80 || escaped[from - 1] == '%'
               || (from > 1 && escaped[from - 2] == '%')))
        ++from;
    return CopyName(escaped.mid(from), nameMax);
}

} // namespace platform::save
