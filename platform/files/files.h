// File access for the reading and writing rules: streamed reads, and saves that change a file only
// once the new content is complete on disk.
#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <functional>

namespace platform {

// True where a save to name would write over a regular file (also through symbolic links, as the
// kernel follows them); false for a folder, nothing, or a link the kernel refuses to follow, which a
// save refuses too.
bool FileExists(const QString &name);

// What tells one state of a file from another without reading it: its size, its times to the
// nanosecond, and which file it is.
struct FileStamp {
    qint64 size = 0;
    qint64 modified = 0, changed = 0; // ns
    quint64 inode = 0, device = 0;
    bool operator==(const FileStamp &) const = default;
};

// A file opened for reading; fails with "Datei %s kann nicht geöffnet werden".
class InputFile {
public:
    explicit InputFile(const QString &name);
    qint64 Size() const;
    // The open file's state now; fails as a failed read does.
    FileStamp Stamp() const;
    // Hands the whole file, from its start, in chunks to sink; stops early when sink returns false.
    bool ReadChunks(const std::function<bool(QByteArrayView)> &sink);
    // Reads up to length bytes from offset, from any thread: fewer only at the file's end (a read
    // that finds it is one more read), -1 when a read fails. Given seen, the bytes are read in
    // pieces of 256 KiB, each handed to it as it arrives, while it is still in the processor's cache.
    qint64 ReadAt(qint64 offset, char *data, qint64 length,
                  const std::function<void(QByteArrayView)> &seen = nullptr) const;
    // Fails as a failed read does.
    [[noreturn]] void Fail() const;

private:
    QString name;
    QFile file;
};

// What a producer hands its bytes to, in order. It returns false once a write failed: what it is
// handed after that is not written, and the producer may stop there.
using Writer = std::function<bool(QByteArrayView)>;

// Writes what produce hands to its writer to name (through symbolic links to their target, followed
// by the kernel itself: a link it refuses to follow, as fs.protected_symlinks in /tmp or a
// nosymfollow mount, is refused). The file is replaced by a new one, made 0600, that takes the old
// file's owner, group, extended attributes (ACLs, security labels) and mode before its first byte,
// and its set-id bits and capability, which writing takes, again after its last. A file with other
// names (hard links), one whose owner, group or attributes a new file cannot get, or one in a
// folder that takes no new file or rename, is written over in place, its old bytes kept in a copy
// (beside it, else in the user's cache folder) until the new ones are on disk; a save in place
// holds a lock on the file, so a second one waits, and reads the file back, so that what another
// program wrote meanwhile fails it, the copy kept. Only a regular file the user may write, or a new
// name, is written, and only while it is still what the save looked at: a name taken in the
// meantime is not replaced. Fails with "Datei %s kann nicht erstellt werden" when the name is
// refused or the file cannot be created or opened, or "Stream-Schreibfehler" when there is no room
// or a write, sync or replace fails; the old file is then as it was (a failure of the folder's sync
// after the replace is reported too, when the new file is already in place).
void WriteFile(const QString &name, const std::function<void(const Writer &)> &produce);

// A seam for tests: make one step of the next reads and writes fail as the real failure would,
// from its first call on or only after that many calls went well. Create: the temporary file (or
// a save in place's copy) cannot be created; Sync: the data does not reach the disk; Commit: the
// temporary file cannot take the target's name; SyncFolder: the folder's sync after that fails;
// Copy: the old bytes cannot be copied; Restore: they cannot be written back after a failed save
// in place; ReadBack: the bytes put back, or those written in place, read back otherwise. UnnamedTemporary makes the
// file system look as if it had no unnamed temporary files; LinkUnnamed makes linking one fail; MountPointLookup hides
// that a file is a mount point of its own until its rename fails.
enum class FileStep {
    OpenRead,
    Read,
    Create,
    Write,
    Sync,
    Commit,
    SyncFolder,
    Copy,
    Restore,
    ReadBack,
    UnnamedTemporary,
    LinkUnnamed,
    MountPointLookup,
};
void FailFileStep(FileStep step, bool fail, int afterCalls = 0);
// Another seam: observer runs after each read of a file being opened, on the thread that read, as
// soon as the bytes are in (null: none). Where another program would rewrite the file.
void ObserveReads(std::function<void()> observer);
// Another seam: observer sees each file a save makes, the moment it is made (null: none).
void ObserveCreatedFiles(std::function<void(int fd)> observer);
// Another seam: observer runs when the kernel finds no file of the name a save (or FileExists) is
// given, before the save looks what the name itself is (null: none). Where another user would plant
// a link.
void ObserveMissingNames(std::function<void()> observer);

} // namespace platform
