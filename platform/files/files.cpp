// Reads in fixed chunks, so the file is never held whole; and the seam that makes a step of a read
// or a save fail. The save itself is in savefile.cpp, and so is FileExists, which asks what it asks.
#include "platform/files/files.h"

#include "platform/errors.h"
#include "platform/files/fileseam.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr qint64 kChunk = 4 << 20;
QHash<FileStep, int> failingSteps; // a step that fails, and how many calls still go well first
std::mutex failingStepsLock; // a load reads on many threads
std::function<void(int)> createdFileObserver;
std::function<void()> readObserver;
std::function<void()> missingNameObserver;

void ReadDone()
{
    if (readObserver)
        readObserver();
}

} // namespace

bool TakeInjectedFailure(FileStep step)
{
    const std::lock_guard lock(failingStepsLock);
    const auto failing = failingSteps.find(step);
    if (failing == failingSteps.end())
        return false;
    if (failing.value() == 0)
        return true;
    --failing.value();
    return false;
}

void FailFileStep(FileStep step, bool fail, int afterCalls)
{
    const std::lock_guard lock(failingStepsLock);
    if (fail)
        failingSteps.insert(step, afterCalls);
    else
        failingSteps.remove(step);
}

void ObserveCreatedFiles(std::function<void(int fd)> observer) { createdFileObserver = std::move(observer); }

void ObserveReads(std::function<void()> observer) { readObserver = std::move(observer); }

void CreatedFile(int fd)
{
    if (createdFileObserver)
        createdFileObserver(fd);
}

void ObserveMissingNames(std::function<void()> observer) { missingNameObserver = std::move(observer); }

void LookedUpMissing()
{
    if (missingNameObserver)
        missingNameObserver();
}

InputFile::InputFile(const QString &fileName) : name(fileName), file(fileName)
{
    // Only a regular file: a folder has no text, and opening a pipe or a device would wait or never end.
    if (!QFileInfo(name).isFile() || TakeInjectedFailure(FileStep::OpenRead) || !file.open(QIODevice::ReadOnly))
        Fail();
}

void InputFile::Fail() const { throw Error(QStringLiteral("Datei %1 kann nicht geöffnet werden").arg(name)); }

qint64 InputFile::Size() const { return file.size(); }

FileStamp InputFile::Stamp() const
{
    struct stat status {};
    if (::fstat(file.handle(), &status) != 0)
        Fail();
    constexpr qint64 kNs = 1000000000;
    return {qint64(status.st_size), qint64(status.st_mtim.tv_sec) * kNs + status.st_mtim.tv_nsec,
            qint64(status.st_ctim.tv_sec) * kNs + status.st_ctim.tv_nsec, quint64(status.st_ino),
            quint64(status.st_dev)};
}

bool InputFile::ReadChunks(const std::function<bool(QByteArrayView)> &sink)
{
    if (!file.seek(0))
        Fail();
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = TakeInjectedFailure(FileStep::Read) ? -1 : file.read(buffer.data(), kChunk);
        ReadDone();
        if (got < 0)
            Fail();
        if (got == 0)
            return true;
        if (!sink(QByteArrayView(buffer.constData(), got)))
            return false;
    }
}

qint64 InputFile::ReadAt(qint64 offset, char *data, qint64 length,
                         const std::function<void(QByteArrayView)> &seen) const
{
    constexpr qint64 kSeenPiece = 256 << 10;
    const int fd = file.handle();
    qint64 got = 0;
    while (got < length) {
        if (TakeInjectedFailure(FileStep::Read))
            return -1;
        const qint64 asked = seen ? std::min(length - got, kSeenPiece) : length - got;
        const ssize_t n = ::pread(fd, data + got, size_t(asked), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        if (seen)
            seen(QByteArrayView(data + got, n));
        got += n;
    }
    ReadDone();
    return got;
}

} // namespace platform
