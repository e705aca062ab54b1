// Times the Open command against a plain read of the file and the single-thread floor of reading and
// decoding it, and both ways a save writes, checked byte for byte.
#include "bench/openandsave.h"

#include "document/textfile.h"
#include "mainwindow/form1.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace bench {
namespace {

double PlainRead(const QString &name)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        std::exit(1);
    const QByteArray all = file.readAll();
    const double ms = Ms(timer);
    if (all.size() != file.size())
        std::exit(1);
    return ms;
}

// Windows-1252 to UTF-16 by a table of the 256 characters.
const std::array<char16_t, 256> &Windows1252Table()
{
    static const auto table = [] {
        std::array<char16_t, 256> t{};
        for (int byte = 0; byte < 256; ++byte) {
            QByteArray utf8;
            platform::DecodeWindows1252(QByteArrayView(QByteArray(1, char(byte))), utf8);
            t[size_t(byte)] = QString::fromUtf8(utf8).at(0).unicode();
        }
        return t;
    }();
    return table;
}

// The room the floor reads and decodes into, allocated and touched before it is timed, so that the
// floor is the reading and decoding alone.
struct FloorRoom {
    explicit FloorRoom(qint64 size) : bytes(new char[size_t(size)]), characters(new QChar[size_t(size)])
    {
        std::memset(bytes.get(), 0, size_t(size));
        std::memset(static_cast<void *>(characters.get()), 0, size_t(size) * sizeof(QChar));
    }
    std::unique_ptr<char[]> bytes;
    std::unique_ptr<QChar[]> characters;
};

// What any program pays on one thread to have the file as characters: read() into one buffer, then
// decoded to UTF-16 (Qt's UTF-8 decoder, or the table for Windows-1252). No line ends are looked at.
double ReadAndDecode(const QString &name, platform::CodePage page, qint64 size, FloorRoom &room)
{
    const std::array<char16_t, 256> &table = Windows1252Table();
    QElapsedTimer timer;
    timer.start();
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        std::exit(1);
    for (qint64 got = 0; got < size;) {
        const ssize_t n = ::read(fd, room.bytes.get() + got, size_t(size - got));
        if (n <= 0)
            std::exit(1);
        got += n;
    }
    ::close(fd);
    QChar *end = room.characters.get();
    if (page == platform::CodePage::Utf8) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        end = decoder.appendToBuffer(end, QByteArrayView(room.bytes.get(), size));
    } else {
        const auto *src = reinterpret_cast<const unsigned char *>(room.bytes.get());
        for (qint64 i = 0; i < size; ++i)
            *end++ = QChar(table[src[i]]);
        asm volatile("" : : "r"(room.characters.get()) : "memory"); // the characters count as used
    }
    const double ms = Ms(timer);
    if (end - room.characters.get() < size / 2)
        std::exit(1);
    return ms;
}

double TimeSave(TForm1 &form, const QString &name)
{
    QElapsedTimer timer;
    timer.start();
    document::SaveToFile(*form.Memo1, name);
    return Ms(timer);
}

// What a save must give back: the file with lone LF turned into CR LF.
bool SavedAsExpected(const QString &source, const QString &saved, Ends ends)
{
    QByteArray expected = ReadAll(source);
    if (ends == Ends::Lf)
        expected.replace("\n", "\r\n");
    return ReadAll(saved) == expected;
}

} // namespace

bool MeasureOpenAndSave(Window &window, const Sample &sample, const QString &name, const QTemporaryDir &folder,
                        Row &row)
{
    std::vector<double> reads, floors, opens, saves, inPlace;
    {
        const qint64 size = QFileInfo(name).size();
        FloorRoom room(size);
        for (int run = 0; run < sample.runs; ++run) {
            reads.push_back(PlainRead(name));
            floors.push_back(ReadAndDecode(name, sample.page, size, room));
            opens.push_back(TimeOpen(window.form(), *window.counter, name));
        }
    }
    const QString saved = folder.filePath(QStringLiteral("saved.txt"));
    for (int run = 0; run < sample.runs; ++run)
        saves.push_back(TimeSave(window.form(), saved));
    row.saveExact = SavedAsExpected(name, saved, sample.ends);
    // A second name makes every save write in place: a copy of the old bytes first.
    const QString linked = folder.filePath(QStringLiteral("linked.txt"));
    if (::link(QFile::encodeName(saved).constData(), QFile::encodeName(linked).constData()) != 0)
        return false;
    for (int run = 0; run < sample.runs; ++run)
        inPlace.push_back(TimeSave(window.form(), saved));
    row.inPlaceExact = SavedAsExpected(name, linked, sample.ends);
    QFile::remove(saved);
    QFile::remove(linked);
    row.read = Median(reads);
    row.floor = Median(floors);
    row.open = Median(opens);
    row.save = Median(saves);
    row.inPlace = Median(inPlace);
    return true;
}

} // namespace bench
