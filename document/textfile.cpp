// Reads a file into the editing area, on every core or streamed, and writes the text back out, so
// that neither the file nor a copy of the text is ever held whole beside the editing area's own.
#include "document/textfile.h"

#include "document/linebreaks.h"
#include "document/parallelload.h"
#include "platform/editingarea/memo.h"
#include "platform/files/files.h"
#include "platform/widgets/controls.h"

namespace document {

void LoadFromFile(platform::TMemo &memo, const QString &name)
{
    platform::BusyCursor busy;
    platform::InputFile file(name);
    // Normalising only adds bytes, so a file over the limit cannot fit: fail before reading it.
    platform::TMemo::CheckCapacity(file.Size());
    if (LoadInParallel(memo, file))
        return;
    // The file changed while it was read, its size was not its length (0 for a kernel file that holds
    // text), or the editing area takes no text in bulk: streamed, to the file's end as it is now.
    memo.ReplaceText([&file](const platform::TMemo::ChunkSink &sink) {
        LineBreakNormaliser normaliser;
        QByteArray normalised;
        const bool whole = file.ReadChunks([&](QByteArrayView chunk) {
            normalised.resize(0); // keeps the room of the last chunk
            normaliser.Feed(chunk, normalised);
            return sink(normalised);
        });
        if (whole) {
            normalised.resize(0);
            normaliser.Finish(normalised);
            sink(normalised);
        }
    });
}

void SaveToFile(const platform::TMemo &memo, const QString &name)
{
    platform::WriteFile(name, [&memo](const platform::Writer &write) { memo.ForEachTextChunk(write); });
}

} // namespace document
