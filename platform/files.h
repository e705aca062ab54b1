// File access for the reading and writing rules: streamed reads, and saves that replace a file only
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

// Writes what produce hands to its writer to a new file that replaces name only when all of it was
// written; fails with "Datei %s kann nicht erstellt werden" or "Stream-Schreibfehler".
using Writer = std::function<void(QByteArrayView)>;
void WriteFile(const QString &name, const std::function<void(const Writer &)> &produce);

// A seam for tests: make one step of the next reads and writes fail as the real failure would,
// from its first call on or only after that many calls went well.
enum class FileStep { OpenRead, Read, Create, Write, Flush, Commit };
void FailFileStep(FileStep step, bool fail, int afterCalls = 0);

} // namespace platform
