// Times the Open command against a plain read of the file, and both ways a save writes, checked byte for byte.
#include "bench/openandsave.h"

#include "document/textfile.h"
#include "mainwindow/form1.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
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
    std::vector<double> reads, opens, saves, inPlace;
    for (int run = 0; run < sample.runs; ++run) {
        reads.push_back(PlainRead(name));
        opens.push_back(TimeOpen(window.form(), *window.counter, name));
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
    row.open = Median(opens);
    row.save = Median(saves);
    row.inPlace = Median(inPlace);
    return true;
}

} // namespace bench
