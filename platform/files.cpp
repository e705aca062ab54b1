// Reads in fixed chunks, so the file is never held whole; saves through QSaveFile's temporary file
// in the target's folder and an atomic rename, so a failed save leaves the old file as it was.
#include "platform/files.h"

#include "platform/errors.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QHash>

namespace platform {
namespace {

constexpr qint64 kChunk = 4 << 20;
QHash<FileStep, int> failingSteps; // a step that fails, and how many calls still go well first

bool Fails(FileStep step)
{
    const auto failing = failingSteps.find(step);
    if (failing == failingSteps.end())
        return false;
    if (failing.value() == 0)
        return true;
    --failing.value();
    return false;
}

QString CannotCreate(const QString &name)
{
    return QStringLiteral("Datei %1 kann nicht erstellt werden").arg(name);
}

} // namespace

void FailFileStep(FileStep step, bool fail, int afterCalls)
{
    if (fail)
        failingSteps.insert(step, afterCalls);
    else
        failingSteps.remove(step);
}

bool FileExists(const QString &name) { return !name.isEmpty() && QFileInfo(name).isFile(); }

InputFile::InputFile(const QString &fileName) : name(fileName), file(fileName)
{
    // Only a regular file: a folder has no text, and opening a pipe or a device would wait or never end.
    if (!QFileInfo(name).isFile() || Fails(FileStep::OpenRead) || !file.open(QIODevice::ReadOnly))
        Fail();
}

void InputFile::Fail() const { throw Error(QStringLiteral("Datei %1 kann nicht geöffnet werden").arg(name)); }

qint64 InputFile::Size() const { return file.size(); }

bool InputFile::ReadChunks(const std::function<bool(QByteArrayView)> &sink)
{
    if (!file.seek(0))
        Fail();
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = Fails(FileStep::Read) ? -1 : file.read(buffer.data(), kChunk);
        if (got < 0)
            Fail();
        if (got == 0)
            return true;
        if (!sink(QByteArrayView(buffer.constData(), got)))
            return false;
    }
}

void WriteFile(const QString &name, const std::function<void(const Writer &)> &produce)
{
    if (name.isEmpty() || QFileInfo(name).isDir())
        throw Error(CannotCreate(name));
    // QSaveFile follows a symbolic link to its target and copies the file's permissions, but with
    // what the running user may do mixed in as owner bits (root may write a read-only file, so it
    // would become writable): the file's own mode is put back after the save.
    constexpr QFileDevice::Permissions userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    const QFileInfo existing(name);
    const bool existed = existing.exists();
    const QFileDevice::Permissions permissions = existing.permissions() & ~userBits;
    QSaveFile file(name);
    file.setDirectWriteFallback(false);
    if (Fails(FileStep::Create) || !file.open(QIODevice::WriteOnly))
        throw Error(CannotCreate(name));
    bool written = true;
    produce([&](QByteArrayView chunk) {
        if (written && (Fails(FileStep::Write) || file.write(chunk.data(), chunk.size()) != chunk.size()))
            written = false;
    });
    written = written && !Fails(FileStep::Flush) && file.flush();
    if (!written || Fails(FileStep::Commit) || !file.commit()) {
        file.cancelWriting(); // the destructor removes the temporary file
        throw Error(QStringLiteral("Stream-Schreibfehler"));
    }
    if (existed && (QFile::permissions(name) & ~userBits) != permissions)
        QFile::setPermissions(name, permissions); // the text is saved; a mode left wider is no reason to fail
}

} // namespace platform
