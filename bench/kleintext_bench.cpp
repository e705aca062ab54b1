// The large-file benchmark: generates its files, runs each area's measurements and prints their tables.
#include "bench/clipboard.h"
#include "bench/harness.h"
#include "bench/keys.h"
#include "bench/longlines.h"
#include "bench/openandsave.h"
#include "bench/screenreader.h"
#include "bench/startup.h"
#include "bench/undo.h"
#include "mainwindow/form1.h"
#include "platform/widgets/application.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <string_view>

namespace bench {
namespace {

// Without a filter every file and the start-up; with one only the files whose label contains it.
int Benchmark(const QString &filter)
{
    // The folder and the generated files are removed when this function returns, so the children
    // that read them must be finished by then.
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    std::fprintf(stderr, "Generating files in %s ...\n", qPrintable(folder.path()));
    std::vector<QString> names;
    for (const Sample &sample : kSamples) {
        // Every sample gets a name, even one the filter leaves out, so that names[i] belongs to
        // kSamples[i] below; only the matching files are written. An empty filter is contained in
        // every label.
        names.push_back(folder.filePath(QString::number(names.size()) + QStringLiteral(".txt")));
        if (QString::fromLatin1(sample.label).contains(filter))
            Generate(names.back(), sample);
    }

    std::vector<QString> longNames;
    for (const LongLine &sample : kLongLines) {
        longNames.push_back(
            folder.filePath(QStringLiteral("line") + QString::number(longNames.size()) + QStringLiteral(".txt")));
        if (QString::fromLatin1(sample.label).contains(filter))
            GenerateLongLine(longNames.back(), sample);
    }

    Window window;
    std::vector<Row> rows;
    double baseline = 0;
    for (size_t i = 0; i < std::size(kSamples); ++i) {
        const Sample &sample = kSamples[i];
        if (!QString::fromLatin1(sample.label).contains(filter))
            continue;
        std::fprintf(stderr, "%s ...\n", sample.label);
        // The checks start as passed and the peak as -1; the measurements below overwrite them.
        Row row{&sample, 0, 0, 0, 0, 0, 0, {}, true, true, true};
        if (!MeasureOpenAndSave(window, sample, names[i], folder, row))
            return 1;
        MeasureKeysAtEnd(window, row);
        // Clears the text and the typed keys before the child starts to measure the same file in a
        // process of its own.
        window.form().FileNew(nullptr);
        row.peak = MeasurePeak(names[i]);
        // Each child takes this figure before it opens its file, so it does not depend on the
        // sample; the last row's is kept, and it stays 0 if no file matched.
        baseline = row.peak.before;
        rows.push_back(row);
    }

    QByteArray undo;
    // The filter has to be a part of the area's name, case included: "und" runs only this area of
    // the two, while "o" runs both undo and clipboard, besides the files whose labels contain it.
    if (filter.isEmpty() || QStringLiteral("undo").contains(filter)) {
        std::fprintf(stderr, "Undo of a 100 MB paste ...\n");
        undo = MeasureUndo();
    }

    QByteArray clipboard;
    if (filter.isEmpty() || QStringLiteral("clipboard").contains(filter)) {
        std::fprintf(stderr, "Clipboard, 100 MB in the program and 30 and 100 MB from and to xclip ...\n");
        clipboard = MeasureClipboard();
    }

    std::vector<LongLineRow> longRows;
    for (size_t i = 0; i < std::size(kLongLines); ++i) {
        if (!QString::fromLatin1(kLongLines[i].label).contains(filter))
            continue;
        std::fprintf(stderr, "%s ...\n", kLongLines[i].label);
        longRows.push_back(MeasureLongLine(window.form(), *window.counter, kLongLines[i], longNames[i]));
    }

    std::optional<double> startup;
    if (filter.isEmpty())
        startup = MeasureStartup();
    std::vector<ScreenReaderRun> screenReaderRuns;
    if (filter.isEmpty() || QStringLiteral("screen reader").contains(filter))
        screenReaderRuns = MeasureScreenReaders(names);
    // The tables go to stdout after all measuring is done, while the progress lines go to stderr,
    // so redirected output holds the results alone.
    PrintTable(rows, startup, baseline);
    PrintFirstKeys(rows);
    for (const ScreenReaderRun &run : screenReaderRuns)
        PrintScreenReader(run);
    PrintLongLines(longRows);
    PrintBesideLongLines(longRows);
    // An unfiltered run calls PrintUndo even with an empty result; a filtered run that skipped the
    // area does not.
    if (!undo.isEmpty() || filter.isEmpty())
        PrintUndo(undo);
    if (!clipboard.isEmpty())
        PrintClipboard(clipboard);
    return 0;
}

// Keeps this process and the children it starts to the first count processors it may run on, before any
// thread exists, so every pool sizes itself to them: the benchmark as a small machine runs it.
bool RunOnCores(int count)
{
    cpu_set_t allowed;
    // atoi gives 0 for text that is no number, so such an argument is refused here as well.
    if (count < 1 || sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    QByteArray names;
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        CPU_SET(cpu, &chosen);
        // taken counts the chosen processors and puts a comma before all but the first: with 2, 3
        // and 6 allowed and a count of 2, names becomes "2,3" and the loop ends.
        names += (taken++ ? "," : "") + QByteArray::number(cpu);
    }
    // The loop also ends when the allowed processors run out, so fewer than count may be chosen;
    // the affinity is then left as it was.
    if (CPU_COUNT(&chosen) < count || sched_setaffinity(0, sizeof chosen, &chosen) != 0)
        return false;
    std::printf("On %d of the %d processors this process may use (%s), as a smaller machine runs it.\n", count,
                CPU_COUNT(&allowed), names.constData());
    return true;
}

} // namespace
} // namespace bench

int main(int argc, char *argv[])
{
    if (argc >= 3 && argv[1] == std::string_view("--cores")) {
        if (!bench::RunOnCores(std::atoi(argv[2]))) {
            std::fprintf(stderr, "kleintext_bench: --cores %s: so many processors are not available\n", argv[2]);
            return 2;
        }
        // The program's name is moved over the count, then both words are skipped: {bench,
        // --cores, 2, undo} with argc 4 becomes {bench, undo} with argc 2. The code below sees an
        // ordinary command line.
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    // The real widgets, painted into memory; a screen reader needs a real X server.
    const bool screenReaderChild = argc == 3
                                   && (argv[1] == std::string_view("--screen-reader")
                                       || argv[1] == std::string_view("--no-screen-reader"));
    // Decided from argv because the platform must be chosen before the application object exists,
    // and arguments() needs that object.
    const bool xChild = argc == 3 && argv[1] == std::string_view("--x-clipboard");
    // Qt reads this variable while the application is constructed. Started children inherit it, so
    // MeasureClipboard takes it out of the environment of its child on the X server.
    if (!screenReaderChild && !xChild)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::TApplication application(argc, argv);
    application.Initialize();
    const QStringList arguments = QCoreApplication::arguments();
    // The child modes must match exactly in option and argument count; anything else falls through
    // to the benchmark with its first argument as the filter.
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--peak"))
        return bench::PeakChild(arguments[2]);
    if (arguments.size() == 2 && arguments[1] == QLatin1String("--undo"))
        return bench::UndoChild();
    if (arguments.size() == 2 && arguments[1] == QLatin1String("--round-trip"))
        return bench::RoundTripChild();
    if (xChild)
        return bench::XClipboardChild(arguments[2]);
    if (screenReaderChild)
        return bench::ScreenReaderChild(arguments[2], arguments[1] == QLatin1String("--screen-reader"));
    // value(1) is an empty string when there is no argument, which selects every area.
    return bench::Benchmark(arguments.value(1));
}
