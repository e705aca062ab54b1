// File access for the reading and writing rules: streamed reads, and saves that change a file only
// once the new content is complete on disk.
#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <functional>

namespace platform {

// True for an existing file (also through a symbolic link), false for a folder or nothing.
bool FileExists(const QString &name);

// A file opened for reading; fails with "Datei %s kann nicht geöffnet werden".
class InputFile {
public:
    explicit InputFile(const QString &name);
    qint64 Size() const;
    // Hands the whole file, from its start, in chunks to sink; stops early when sink returns false.
    bool ReadChunks(const std::function<bool(QByteArrayView)> &sink);

private:
    [[noreturn]] void Fail() const;
    QString name;
    QFile file;
};

// Writes what produce hands to its writer to name (through a symbolic link to its target). The
// file is replaced by a new one that takes its mode, owner and group once all of it is on disk; a
// file with other names (hard links), or whose owner, group or mode a new file cannot get, is
// written over in place, its old bytes kept in a copy beside it until the new ones are on disk.
// Only a regular file or a new name is written. Fails with "Datei %s kann nicht erstellt werden"
// when the file cannot be created or opened, or "Stream-Schreibfehler" when a write, sync or
// replace fails; the old file is then as it was (a failure of the folder's sync after the replace
// is reported too, when the new file is already in place).
using Writer = std::function<void(QByteArrayView)>;
void WriteFile(const QString &name, const std::function<void(const Writer &)> &produce);

// Where a save in place keeps the old bytes: name with ".kleintext-alt" appended, the name cut
// short (at a character) to fit the folder's limit. Only a save whose old bytes could not be put
// back leaves it behind; while it is there, a save in place of that file is refused, so it is
// never overwritten.
QString InPlaceCopyName(const QString &name);

// A seam for tests: make one step of the next reads and writes fail as the real failure would,
// from its first call on or only after that many calls went well. Create: the temporary file (or
// a save in place's copy) cannot be created; Sync: the data does not reach the disk; Commit: the
// temporary file cannot take the target's name; SyncFolder: the folder's sync after that fails;
// Copy: the old bytes cannot be copied; Restore: they cannot be written back after a failed save
// in place. UnnamedTemporary makes the file system look as if it had no unnamed temporary files.
enum class FileStep { OpenRead, Read, Create, Write, Sync, Commit, SyncFolder, Copy, Restore, UnnamedTemporary };
void FailFileStep(FileStep step, bool fail, int afterCalls = 0);

} // namespace platform
