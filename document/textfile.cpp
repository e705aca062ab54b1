// Reads a file into the editing area, on every core or streamed, and writes the text back out, so
// that neither the file nor a copy of the text is ever held whole beside the editing area's own.
#include "document/textfile.h"

#include "document/checksum.h"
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
// start and read the same bytes as the passes before, or the text stays as it was.
void LoadStreamed(platform::TMemo &memo, platform::InputFile &file)
{
    const platform::FileStamp start = file.Stamp();
    std::optional<std::uint64_t> firstPass;
    memo.ReplaceText([&](const platform::TMemo::ChunkSink &sink) {
        LineBreakNormaliser normaliser;
        QByteArray normalised;
        Checksum read;
        const bool whole = file.ReadChunks([&](QByteArrayView chunk) {
            read.Feed(chunk);
            normalised.resize(0); // keeps the room of the last chunk
            normaliser.Feed(chunk, normalised);
            return sink(normalised);
        });
        if (!whole)
            return;
        if (file.Stamp() != start || firstPass.value_or(read.Value()) != read.Value())
            throw FileChanged();
        firstPass = read.Value();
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
