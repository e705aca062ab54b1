// Each property is checked against a plain reference written from the rules themselves, never
// against the code under test: the line-break rule as a byte loop and UTF-8 validity as Qt's decoder
// sees it (both in referencerules.h), and Windows-1252 as one character per byte.
#include "roundtrip.h"
#include "referencerules.h"

#include "document/linebreaks.h"
#include "document/parallelload.h"
#include "document/textfile.h"
#include "platform/editingarea/memo.h"
#include "platform/files/codepage.h"

#include <QFile>
#include <QScopeGuard>

namespace fuzz {
namespace {

using platform::CodePage;

QString Describe(const char *what, QByteArrayView actual, QByteArrayView expected)
{
    const qsizetype common = std::min(actual.size(), expected.size());
    qsizetype at = 0;
    while (at < common && actual[at] == expected[at])
        ++at;
    return QStringLiteral("%1: %2 bytes instead of %3, first difference at offset %4")
        .arg(QString::fromLatin1(what))
        .arg(actual.size())
        .arg(expected.size())
        .arg(at);
}

QString CheckLineBreaks(QByteArrayView input, const QByteArray &expected)
{
    if (document::NormaliseLineBreaks(input) != expected)
        return Describe("NormaliseLineBreaks", document::NormaliseLineBreaks(input), expected);
    // Reads arrive in chunks of any size; a CR LF may be cut between two of them.
    for (const qsizetype chunk : {qsizetype(1), qsizetype(2), input.size() % 13 + 1}) {
        document::LineBreakNormaliser normaliser;
        QByteArray out;
        for (qsizetype at = 0; at < input.size(); at += chunk)
            normaliser.Feed(input.sliced(at, std::min(chunk, input.size() - at)), out);
        normaliser.Finish(out);
        if (out != expected)
            return Describe("LineBreakNormaliser in chunks", out, expected);
    }
    return {};
}

QString CheckCodePages(QByteArrayView input)
{
    const bool utf8 = reference::IsUtf8(input);
    if (platform::IsValidUtf8(input) != utf8)
        return QStringLiteral("IsValidUtf8 says %1, Qt's decoder %2").arg(!utf8).arg(utf8);
    for (const qsizetype chunk : {qsizetype(1), input.size() / 2 + 1}) {
        platform::Utf8Validator validator;
        for (qsizetype at = 0; at < input.size(); at += chunk)
            validator.Feed(input.sliced(at, std::min(chunk, input.size() - at)));
        if (validator.Finish() != utf8)
            return QStringLiteral("Utf8Validator in chunks of %1 says %2").arg(chunk).arg(!utf8);
    }

    // Every byte is one character of Windows-1252, and comes back as itself.
    QByteArray shown;
    platform::DecodeWindows1252(input, shown);
    if (!reference::IsUtf8(shown) || QString::fromUtf8(shown).toUcs4().size() != input.size())
        return QStringLiteral("DecodeWindows1252 does not give one character per byte");
    QByteArray back;
    if (platform::EncodeWindows1252(shown, back) != shown.size() || back != input)
        return Describe("EncodeWindows1252 of the decoded bytes", back, input);
    // The text is encoded chunk by chunk; a chunk may end inside a character, which the next one
    // must then start with.
    for (const qsizetype chunk : {qsizetype(1), qsizetype(2), shown.size() % 7 + 1}) {
        back.clear();
        for (qsizetype at = 0; at < shown.size();) {
            const qsizetype used = platform::EncodeWindows1252(
                QByteArrayView(shown).sliced(at, std::min(chunk + 2, shown.size() - at)), back);
            if (used <= 0)
                return QStringLiteral("EncodeWindows1252 consumed nothing at offset %1").arg(at);
            at += used;
        }
        if (back != input)
            return Describe("EncodeWindows1252 in chunks", back, input);
    }
    QByteArray restricted;
    if (platform::RestrictToWindows1252(shown, restricted) || restricted != shown)
        return QStringLiteral("RestrictToWindows1252 changed a text that Windows-1252 holds");

    if (utf8) {
        // What is typed into a Windows-1252 document: restricted once, it needs no second pass and
        // survives a save as Windows-1252 bytes.
        platform::RestrictToWindows1252(input, restricted);
        QByteArray again, bytes, reshown;
        if (!reference::IsUtf8(restricted) || platform::RestrictToWindows1252(restricted, again))
            return QStringLiteral("RestrictToWindows1252 is not idempotent");
        platform::EncodeWindows1252(restricted, bytes);
        platform::DecodeWindows1252(bytes, reshown);
        if (reshown != restricted)
            return Describe("restricted text through Windows-1252", reshown, restricted);
    }
    return {};
}

QByteArray ReadAll(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

RoundTrip::RoundTrip() : memo(std::make_unique<platform::TMemo>())
{
    memo->OnChange = [this] { ++changes; };
}

RoundTrip::~RoundTrip() = default;

QString RoundTrip::ExpectText(QByteArrayView expected, const char *what) const
{
    const QByteArray text = memo->Text();
    if (text != expected)
        return Describe(what, text, expected);
    return {};
}

// A replaced text is shown as UTF-8 exactly when it is valid UTF-8; an unchanged one keeps its page.
QString RoundTrip::ExpectCodePage(QByteArrayView expected, bool replaced, const char *what) const
{
    const CodePage page = reference::IsUtf8(expected) ? CodePage::Utf8 : CodePage::Windows1252;
    if (replaced && memo->DisplayCodePage() != page)
        return QStringLiteral("%1: shown in the wrong code page").arg(QString::fromLatin1(what));
    return {};
}

QString RoundTrip::LoadAndSave(QByteArrayView bytes, const char *what)
{
    const QString in = scratch.filePath(QStringLiteral("in.txt"));
    const QString out = scratch.filePath(QStringLiteral("out.txt"));
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), bytes.size()) != bytes.size())
        return QStringLiteral("cannot write the scratch file %1").arg(in);
    file.close();

    // Chunks of a few bytes, their size taken from the input, so that the open's seams fall
    // everywhere: at its default size a fuzzed file would always be one chunk.
    const qsizetype defaultChunk = document::ParallelChunkSize();
    document::SetParallelChunkSize(bytes.size() % 29 + 4);
    const auto restoreChunk = qScopeGuard([defaultChunk] { document::SetParallelChunkSize(defaultChunk); });

    const QByteArray expected = reference::NormaliseLineBreaks(bytes);
    const bool differs = memo->Text() != expected;
    const int before = changes;
    document::LoadFromFile(*memo, in);
    if (QString failure = ExpectText(expected, what); !failure.isEmpty())
        return failure;
    if (changes - before != (differs ? 1 : 0))
        return QStringLiteral("%1: %2 change events for a text that %3")
            .arg(QString::fromLatin1(what))
            .arg(changes - before)
            .arg(differs ? "differed" : "was equal");
    if (QString failure = ExpectCodePage(expected, differs, what); !failure.isEmpty())
        return failure;

    if (QString failure = SaveAndCompare(expected, what); !failure.isEmpty())
        return failure;

    // The saved file equals the text: opening it changes nothing.
    document::LoadFromFile(*memo, out);
    if (changes != before + (differs ? 1 : 0))
        return QStringLiteral("%1: reopening the saved file raised a change").arg(QString::fromLatin1(what));
    return ExpectText(expected, what);
}

QString RoundTrip::ReplaceInChunks(QByteArrayView bytes, qsizetype chunk, const char *what)
{
    const QByteArray expected = reference::NormaliseLineBreaks(bytes);
    const bool differs = memo->Text() != expected;
    const bool replaced = memo->ReplaceText([&](const platform::TMemo::ChunkSink &sink) {
        document::LineBreakNormaliser normaliser;
        QByteArray normalised;
        for (qsizetype at = 0; at < bytes.size(); at += chunk) {
            normalised.clear();
            normaliser.Feed(bytes.sliced(at, std::min(chunk, bytes.size() - at)), normalised);
            if (!sink(normalised))
                return;
        }
        normalised.clear();
        normaliser.Finish(normalised);
        sink(normalised);
    });
    if (replaced != differs)
        return QStringLiteral("%1: ReplaceText says %2 for a text that %3")
            .arg(QString::fromLatin1(what))
            .arg(replaced)
            .arg(differs ? "differed" : "was equal");
    if (QString failure = ExpectText(expected, what); !failure.isEmpty())
        return failure;
    if (QString failure = ExpectCodePage(expected, differs, what); !failure.isEmpty())
        return failure;
    return SaveAndCompare(expected, what);
}

QString RoundTrip::SaveAndCompare(QByteArrayView expected, const char *what)
{
    const QString out = scratch.filePath(QStringLiteral("out.txt"));
    document::SaveToFile(*memo, out);
    if (const QByteArray saved = ReadAll(out); saved != expected)
        return Describe(what, saved, expected);
    return {};
}

QString RoundTrip::Check(QByteArrayView input)
{
    const QByteArray normalised = reference::NormaliseLineBreaks(input);
    QString failure = CheckLineBreaks(input, normalised);
    if (failure.isEmpty())
        failure = CheckCodePages(input);
    if (failure.isEmpty())
        failure = LoadAndSave(input, "file as it is");
    // The file reader is the real path but costly under the sanitizers (a large buffer per read);
    // the two other forms go through the same normalising source in memory, in small chunks.
    // A byte that can never start UTF-8 puts the rest in Windows-1252, whatever it is.
    const QByteArray forced = QByteArray("\xFF") + input.toByteArray();
    if (failure.isEmpty())
        failure = ReplaceInChunks(forced, input.size() % 5 + 1, "text after 0xFF");
    if (failure.isEmpty())
        failure = ReplaceInChunks(forced, 1, "the same again, byte by byte");
    // Its Windows-1252 reading is always valid UTF-8: the same characters the other way round.
    QByteArray shown;
    platform::DecodeWindows1252(input, shown);
    if (failure.isEmpty())
        failure = ReplaceInChunks(shown, shown.size() % 7 + 1, "UTF-8 of its Windows-1252 reading");
    return failure;
}

} // namespace fuzz
