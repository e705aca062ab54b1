// Generates the benchmark's files from a fixed seed, so every run measures the same bytes.
#include "bench/samples.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace bench {
namespace {

// German prose with umlauts, sharp s and the typographic characters Windows-1252 has above 0x7F.
const char *const kWords[] = {
    "Straße",  "über",      "Größe",      "schön",      "Äpfel",     "Öfen",         "Übung",   "Mädchen",
    "für",     "und",       "der",        "die",        "das",       "ist",          "nicht",   "mit",
    "Käse",    "Brötchen",  "Frühstück",  "Tür",        "Schlüssel", "Fußgänger",    "heißt",   "weiß",
    "Stadt",   "Land",      "Fluss",      "Bahnhof",    "Rechnung",  "„Angebot“",    "–",       "€",
    "Grüße",   "Vorschläge", "Änderung",  "Überprüfung", "Öffnung",  "Datei",        "Zeile",   "Text",
    "gemäß",   "Maßnahme",  "zunächst",   "später",     "während",   "natürlich",    "möglich", "nämlich",
    "Bücher",  "Häuser",    "Bäume",      "Vögel",      "Straßenbahn", "Kündigung",  "Gebühr",  "Zuständigkeit",
};

void Write(const QString &name, const QByteArray &text)
{
    QFile file(name);
    // WriteOnly empties a file that already exists, so no old bytes stay behind a shorter text. A
    // short write ends the program too, since figures for a truncated sample would mean nothing.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        std::fprintf(stderr, "kleintext_bench: kann %s nicht schreiben\n", qPrintable(name));
        std::exit(1);
    }
}

} // namespace

void Generate(const QString &name, const Sample &sample)
{
    // The engine's numbers are fixed by the C++ standard, but how the distributions map them is
    // left to the library, so the same bytes are only certain with the same standard library.
    std::mt19937 random(20240501);
    std::uniform_int_distribution<size_t> pick(0, std::size(kWords) - 1);
    std::uniform_int_distribution<int> lineLength(70, 90);
    std::vector<QByteArray> words;
    // The words are encoded once, in the order of kWords, so the loop below only appends bytes and
    // counts line lengths in the target code page.
    for (const char *word : kWords) {
        QByteArray bytes;
        if (sample.page == platform::CodePage::Windows1252)
            platform::EncodeWindows1252(QByteArrayView(word), bytes);
        else
            bytes = word;
        words.push_back(bytes);
    }
    const QByteArray end = sample.ends == Ends::CrLf ? "\r\n" : sample.ends == Ends::Lf ? "\n" : " ";
    QByteArray text;
    // The last line may start one byte short of the size and run over it. It has at most 89 bytes
    // before its last word, then a space, 14 bytes for the longest word and a CR LF, 106 in all,
    // so 200 spare bytes avoid a reallocation.
    text.reserve(sample.size + 200);
    while (text.size() < sample.size) {
        const qsizetype start = text.size();
        const int wanted = lineLength(random);
        // Whole words are added until the wanted length is reached, so a line can be longer than
        // drawn: at 69 of 70 bytes one more word still follows.
        for (bool first = true; text.size() - start < wanted; first = false) {
            if (!first)
                text.append(' ');
            text.append(words[pick(random)]);
        }
        text.append(end);
    }
    // In these two kinds a space stood in for each line end, and the one after the last word goes.
    // Final then gets the only line break of the file.
    if (sample.ends == Ends::None || sample.ends == Ends::Final)
        text.chop(1);
    if (sample.ends == Ends::Final)
        text.append("\r\n");
    Write(name, text);
}

namespace {

// Returns one line without any line break, in UTF-8 whatever the content. Letter and the periodic
// texts have exactly the wanted size; the others stop after the word, clause or record that
// reaches it. The seed lets a second line of the same kind differ where the content is random.
QByteArray LongLineText(const LongLine &sample, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> pick(0, std::size(kWords) - 1);
    std::uniform_int_distribution<int> number(0, 999999);
    QByteArray text;
    text.reserve(sample.size + 200);
    if (sample.content == Content::Letter) {
        text.fill('a', sample.size);
    } else if (sample.content == Content::Repeated || sample.content == Content::Zeros) {
        const QByteArray period = sample.content == Content::Repeated ? "abc " : "0,";
        // The extra period covers the remainder of the division: 10000000 / 4 + 1 repeats of "abc
        // " make 10000004 bytes, cut back to 10000000.
        text = period.repeated(sample.size / period.size() + 1);
        text.truncate(sample.size);
    } else if (sample.content == Content::Cjk) {
        // Common characters of Chinese prose, their comma and full stop now and then, never a space.
        const QByteArray characters = QStringLiteral("的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年"
                                                     "得就那要下以生会自着去之过家学对可里后小么心多天而能好都然没日于")
                                          .toUtf8();
        // Every character in the list takes three bytes in UTF-8, so a third of the size is their
        // number and 3 * index the offset of one. A character of another length would split those
        // after it.
        std::uniform_int_distribution<int> character(0, int(characters.size() / 3) - 1);
        std::uniform_int_distribution<int> clause(8, 30);
        while (text.size() < sample.size) {
            for (int count = clause(random); count > 0; --count)
                text.append(characters.constData() + 3 * character(random), 3);
            text.append(number(random) % 3 ? "，" : "。");
        }
    } else if (sample.content == Content::Words || sample.content == Content::Tabs) {
        // With tabs: one after every place a key is timed, a few hundred bytes on. The words' own
        // draws stay those of the sample without tabs.
        std::mt19937 tabs(seed + 1);
        std::uniform_int_distribution<int> gap(20, 60);
        int untilTab = gap(tabs);
        while (text.size() < sample.size) {
            if (!text.isEmpty()) {
                // The countdown runs only for Tabs and takes in the current separator: a gap of 20
                // gives nineteen spaces, then a tab.
                const bool tab = sample.content == Content::Tabs && --untilTab == 0;
                text.append(tab ? '\t' : ' ');
                if (tab)
                    untilTab = gap(tabs);
            }
            text.append(kWords[pick(random)]);
        }
    } else {
        text.append('[');
        while (text.size() < sample.size) {
            // Anything beyond the opening bracket means a record is already there and needs a
            // comma after it.
            if (text.size() > 1)
                text.append(',');
            // The words hold no straight quote or backslash, so they go into the JSON strings
            // unescaped. The score runs from 0.00 to 9999.99.
            text.append(QByteArrayLiteral("{\"id\":") + QByteArray::number(number(random)) + ",\"name\":\""
                        + kWords[pick(random)] + ' ' + kWords[pick(random)]
                        + "\",\"score\":" + QByteArray::number(number(random) / 100.0, 'f', 2)
                        + ",\"active\":" + (number(random) % 2 ? "true" : "false") + ",\"tags\":[\""
                        + kWords[pick(random)] + "\",\"" + kWords[pick(random)] + "\"]}");
        }
        text.append(']');
    }
    return text;
}

} // namespace

void GenerateLongLine(const QString &name, const LongLine &sample)
{
    // Beside::Nothing matches no branch below, so the bare line is written.
    QByteArray text = LongLineText(sample, 20240502);
    if (sample.beside == Beside::LineEnd)
        text.append("\r\n");
    else if (sample.beside == Beside::ShortLines)
        text = "Erste Zeile\r\n" + text + "\r\nLetzte Zeile";
    else if (sample.beside == Beside::SecondLine)
        text += "\r\n" + LongLineText(sample, 20240503);
    Write(name, text);
}

// Scans line by line and replaces the longest only by a strictly longer one, so the first of
// equals wins and an empty text gives 0 to 0. In "ab\r\nabc\n" the lines are 0 to 2 and 4 to 7,
// and the second is returned.
LineSpan LongestLine(const QByteArray &text)
{
    LineSpan longest{0, 0};
    for (qsizetype start = 0; start <= text.size();) {
        const qsizetype next = text.indexOf('\n', start);
        const qsizetype end = next < 0 ? text.size() : next;
        // A CR is left out only directly before an LF; at the end of an unfinished last line it
        // counts as text. Testing end > start first keeps an empty line from looking at the byte
        // before it.
        const qsizetype content = end > start && text[end - 1] == '\r' && next >= 0 ? end - 1 : end;
        if (content - start > longest.end - longest.start)
            longest = {start, content};
        if (next < 0)
            break;
        start = next + 1;
    }
    return longest;
}

} // namespace bench
