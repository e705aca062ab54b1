// Reads a file into the editing area, on every core or streamed, and writes the text back out, so
// that neither the file nor a copy of the text is ever held whole beside the editing area's own (but for
// a kernel file that one read holds, which the streamed load keeps for its later passes).
#include "document/textfile.h"

#include "platform/files/checksum.h"
#include "document/linebreaks.h"
#include "document/parallelload.h"
#include "platform/editingarea/memo.h"
#include "platform/files/files.h"
#include "platform/widgets/controls.h"

#include <cstdint>
#include <optional>

namespace document {

namespace {

// Thrown out of a streamed read that found the file changed under it; the load then reads again.
struct FileChanged {};

// How often a file that keeps changing is read the streamed way before the open gives up.
constexpr int kStreamedAttempts = 3;

// The streamed load: every pass over the file that reads it whole must find it as it was at the
// start and read the same bytes as the passes before, or the text stays as it was. A file whose size
// says nothing of its length (0, or 4096 for a line) and whose first read holds it whole is one the
// kernel makes anew at each read (procfs, sysfs, cgroup files): figures in it move from read to
// read, so no two passes would be alike. That read is its state, and the passes after the first
// take its bytes, at most one read's worth. (A file system that changed such a file within the one
// read would be shown as that read gave it.)
void LoadStreamed(platform::TMemo &memo, platform::InputFile &file)
{
    const platform::FileStamp start = file.Stamp();
    std::optional<std::uint64_t> firstPass;
    std::optional<QByteArray> readOnce;
    memo.ReplaceText([&](const platform::TMemo::ChunkSink &sink) {
        LineBreakNormaliser normaliser;
        QByteArray normalised;
        const auto feed = [&](QByteArrayView chunk) {
            normalised.resize(0); // keeps the room of the last chunk
            normaliser.Feed(chunk, normalised);
            return sink(normalised);
        };
        if (readOnce) {
            if (!feed(*readOnce))
                return;
        } else {
            platform::Checksum read;
            QByteArray first; // the first read's bytes, while they may be all there is
            int reads = 0;
            const bool whole = file.ReadChunks([&](QByteArrayView chunk) {
                read.Feed(chunk);
                first = ++reads == 1 && chunk.size() != start.size ? chunk.toByteArray() : QByteArray();
                return feed(chunk);
            });
            if (!whole)
                return;
            if (file.Stamp() != start || firstPass.value_or(read.Value()) != read.Value())
                throw FileChanged();
            if (!firstPass && reads == 1 && !first.isEmpty())
                readOnce = std::move(first);
            firstPass = read.Value();
        }
        normalised.resize(0);
        normaliser.Finish(normalised);
        sink(normalised);
    });
}

} // namespace

void LoadFromFile(platform::TMemo &memo, const QString &name)
{
    platform::BusyCursor busy;
    platform::InputFile file(name);
    // Normalising only adds bytes, so a file over the limit cannot fit: fail before reading it.
    platform::TMemo::CheckCapacity(file.Size());
    if (LoadInParallel(memo, file))
        return;
    // The file changed while it was read, its size was not its length (0 for a kernel file that holds
    // text), or the editing area takes no text in bulk: streamed, to the file's end as it is now. A
    // file another program keeps writing is read again a few times; if no read finds it at rest, it
    // cannot be opened, rather than shown as a mix of its states.
    for (int attempt = 1;; ++attempt) {
        try {
            LoadStreamed(memo, file);
            return;
        } catch (const FileChanged &) {
            if (attempt == kStreamedAttempts)
                file.Fail();
        }
    }
}

void SaveToFile(const platform::TMemo &memo, const QString &name)
{
    platform::WriteFile(name, [&memo](const platform::Writer &write) { memo.ForEachTextChunk(write); });
}

} // namespace document
