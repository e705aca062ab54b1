// Lines of megabytes in the editing area: clicks and caret moves land on the right character at the
// far end of a line, which is drawn as the same text near a line's start; text is measured where Qt
// lays it out, whichever way the measuring takes.
#include "LayoutCounts.h"
#include "QtTextWidths.h"
#include "testsupport.h"
#include "windowtest.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QTextLayout>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <tuple>

using windowtest::ShownForm;

namespace {

using B = QsciScintillaBase;

long Send(const platform::TMemo &memo, unsigned int message, unsigned long wParam = 0, long lParam = 0)
{
    return memo.SendScintilla(message, wParam, lParam);
}

// About size bytes of plain ASCII words in one line, so every character is one column wide; the seed
// makes lines of different words.
QByteArray AsciiLine(qsizetype size, unsigned seed)
{
    static const char *const kWords[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
    QByteArray line;
    line.reserve(size + 16);
    for (unsigned i = seed; line.size() < size; i = i * 1103515245u + 12345u) {
        line.append(kWords[(i >> 16) % std::size(kWords)]);
        line.append(' ');
    }
    line.truncate(size);
    return line;
}

// Text of these repeated to about size bytes.
QByteArray Repeated(const QByteArray &text, qsizetype size)
{
    QByteArray line;
    while (line.size() < size)
        line += text;
    return line;
}

QByteArray GermanLine(qsizetype size)
{
    return Repeated("Grüße aus der Straßenbahn, über Brücken: „Fußgänger“ – 3 € je Öffnung. ", size);
}

QByteArray ChineseLine(qsizetype size)
{
    return Repeated("我们的国家很大，大学里的人说中文也说日本語とカタカナ。", size);
}

// Records that differ, as real ones do: text of one period repeated is cut alike at every period.
QByteArray JsonLine(qsizetype size)
{
    QByteArray json;
    for (unsigned id = 481516; json.size() < size; id = id * 1103515245u + 12345u)
        json += R"({"id":)" + QByteArray::number(id % 1000000)
                + R"(,"name":"Größe","tags":["Tür","Käse"],"active":true},)";
    return json;
}

// The font of the editing area's text, made as the Qt layer makes it.
QFont EditingFont(const platform::TMemo &memo)
{
    char family[64] = {};
    memo.SendScintilla(B::SCI_STYLEGETFONT, static_cast<unsigned long>(B::STYLE_DEFAULT), static_cast<void *>(family));
    QFont font;
    font.setFamily(QString::fromUtf8(family));
    font.setPointSizeF(double(Send(memo, B::SCI_STYLEGETSIZEFRACTIONAL, B::STYLE_DEFAULT))
                       / double(B::SC_FONT_SIZE_MULTIPLIER));
    font.setWeight(Send(memo, B::SCI_STYLEGETBOLD, B::STYLE_DEFAULT) ? QFont::Bold : QFont::Normal);
    return font;
}

// Whether the machine has the font a case names: a missing one would be stood in for by whatever
// fontconfig finds, and the case would test that font, or fail, by what else is installed.
QString Installed(const QString &family)
{
    const QString resolved = QFontInfo(QFont(family)).family();
    return resolved == family ? QString()
                              : family + QStringLiteral(" is not installed (stood in for by ") + resolved + u')';
}

// The width of one character of the editing area's fixed-pitch font, as Qt measures it.
double Advance(const platform::TMemo &memo)
{
    return QFontMetricsF(EditingFont(memo), memo.viewport()).horizontalAdvance(QLatin1Char('x'));
}

// Where a column of a line starts in the editing area's coordinates, from the font alone.
double ColumnX(const platform::TMemo &memo, long column)
{
    return double(Send(memo, B::SCI_GETMARGINLEFT)) + double(column) * Advance(memo)
           - double(Send(memo, B::SCI_GETXOFFSET));
}

// What the editing area shows, its caret hidden so a blink cannot make two pictures differ.
QImage Screen(platform::TMemo &memo)
{
    Send(memo, B::SCI_SETCARETSTYLE, B::CARETSTYLE_INVISIBLE);
    QCoreApplication::processEvents();
    memo.viewport()->grab(); // a first paint may find the scroll width grown and ask for another
    return memo.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Empty when equal; otherwise the first pixel that differs.
QString PixelDifference(const QImage &actual, const QImage &expected)
{
    if (actual.size() != expected.size())
        return QStringLiteral("sizes differ");
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return QStringLiteral("first difference at pixel (%1, %2): %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(actual.pixel(x, y), 8, 16, QLatin1Char('0'))
                    .arg(expected.pixel(x, y), 8, 16, QLatin1Char('0'));
        }
    }
    return {};
}

#define COMPARE_SCREENS(actual, expected)                                                                              \
    do {                                                                                                               \
        const QString difference = PixelDifference((actual), (expected));                                              \
        QVERIFY2(difference.isEmpty(), qPrintable(difference));                                                        \
    } while (false)

// The byte position of a column of the first line.
long PositionOfColumn(const platform::TMemo &memo, long column) { return Send(memo, B::SCI_FINDCOLUMN, 0, column); }

// Scrolls so that a column of the first line is at the left edge, the caret and a selection given
// in columns from there.
void ShowFromColumn(platform::TMemo &memo, long column, long caret, long anchor)
{
    Send(memo, B::SCI_SETSCROLLWIDTH, 1UL << 30); // the offset is not limited to what was seen yet
    Send(memo, B::SCI_SETSEL, static_cast<unsigned long>(PositionOfColumn(memo, column + anchor)),
         PositionOfColumn(memo, column + caret));
    Send(memo, B::SCI_SETXOFFSET, static_cast<unsigned long>(std::lround(double(column) * Advance(memo))));
}

// A line's layout as the component holds it: where each character starts (and the last ends), and
// where each segment starts with its marks.
struct LineLayout {
    QList<double> positions;
    QList<long long> segmentStarts;
};

LineLayout Layout(const platform::TMemo &memo, unsigned long line = 0)
{
    LineLayout layout;
    layout.positions.resize(Send(memo, Scintilla::SCI_GETLAYOUTPOSITIONS, line));
    Send(memo, Scintilla::SCI_GETLAYOUTPOSITIONS, line, reinterpret_cast<long>(layout.positions.data()));
    layout.segmentStarts.resize(Send(memo, Scintilla::SCI_GETLAYOUTSEGMENTSTARTS, line));
    Send(memo, Scintilla::SCI_GETLAYOUTSEGMENTSTARTS, line, reinterpret_cast<long>(layout.segmentStarts.data()));
    return layout;
}

// Empty when both layouts place every character and start every segment alike, to the bit;
// otherwise the first difference.
QString LayoutDifference(const LineLayout &actual, const LineLayout &expected)
{
    if (actual.positions.size() != expected.positions.size())
        return QStringLiteral("%1 positions instead of %2").arg(actual.positions.size()).arg(expected.positions.size());
    for (qsizetype i = 0; i < expected.positions.size(); ++i) {
        if (actual.positions[i] != expected.positions[i])
            return QStringLiteral("position %1: %2 instead of %3")
                .arg(i)
                .arg(actual.positions[i], 0, 'g', 17)
                .arg(expected.positions[i], 0, 'g', 17);
    }
    if (actual.segmentStarts != expected.segmentStarts)
        return QStringLiteral("the segment starts differ");
    return {};
}

// A change of text: at a column of a line (-1: where its line end starts), bytes deleted, then
// bytes inserted.
struct Edit {
    int line;
    int column;
    qsizetype deleted;
    QByteArray inserted;
};

// Empty when every position is its index times step, to the bit; otherwise the first that is not.
QString NotEvenlySpaced(const QList<double> &positions, double step, const char *what)
{
    for (qsizetype i = 0; i < positions.size(); ++i) {
        if (positions[i] != double(i) * step)
            return QStringLiteral("%1 %2 starts at %3 instead of %4")
                .arg(QString::fromLatin1(what))
                .arg(i)
                .arg(positions[i], 0, 'g', 17)
                .arg(double(i) * step, 0, 'g', 17);
    }
    return {};
}

// Which old positions after a change a layout around it takes over without measuring again.
enum class Taken { Nothing, Run, Periods };

} // namespace

Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(Taken)

class tst_longlines : public QObject {
    Q_OBJECT
private slots:
    void clickAndCaretMoveAtTheFarEnd_data();
    void clickAndCaretMoveAtTheFarEnd();
    void farEndDrawnAsNearTheStart_data();
    void farEndDrawnAsNearTheStart();
    void advanceTableOnlyForFixedPitch_data();
    void advanceTableOnlyForFixedPitch();
    void measuredWhereQtLaysOut_data();
    void measuredWhereQtLaysOut();
    void changeLaidOutAsTheWholeLine_data();
    void changeLaidOutAsTheWholeLine();
    void changesAtPlacesLaidOutAsTheWholeLine_data();
    void changesAtPlacesLaidOutAsTheWholeLine();
    void keptLaidOutAmongOtherLines_data();
    void keptLaidOutAmongOtherLines();
    void keptWhereOtherLinesChange_data();
    void keptWhereOtherLinesChange();
    void takenOverOnlyWhereWidthsAddUp_data();
    void takenOverOnlyWhereWidthsAddUp();
    void laidOutInPiecesAsInOneWalk_data();
    void laidOutInPiecesAsInOneWalk();
    void positionsExactToTheFarEnd_data();
    void positionsExactToTheFarEnd();
    void positionsExactWhereAFloatIsNot();
    void representationsOfSeveralBytesDrawn_data();
    void representationsOfSeveralBytesDrawn();
};

void tst_longlines::clickAndCaretMoveAtTheFarEnd_data()
{
    QTest::addColumn<qsizetype>("lineSize");
    QTest::addColumn<QList<int>>("fromEnd"); // columns before the end of the first line to click
    // At 10 MB a column starts beyond 90 million pixels, where a float is 8 pixels coarse.
    QTest::newRow("10 MB") << qsizetype(10'000'000) << QList<int>{1, 2, 3, 5, 8, 13, 21, 34, 55, 89};
    QTest::newRow("100 KB") << qsizetype(100'000) << QList<int>{1, 4, 9, 16, 25, 36, 49, 64, 81};
}

// A click on a character puts the caret before it; Down then keeps the column in the next line, as
// both lines are of fixed-pitch characters. Both depend on the x of far columns being exact.
void tst_longlines::clickAndCaretMoveAtTheFarEnd()
{
    QFETCH(qsizetype, lineSize);
    QFETCH(QList<int>, fromEnd);
    auto form = ShownForm();
    platform::TMemo &memo = *form->Memo1;
    memo.SetText(AsciiLine(lineSize, 1) + "\r\n" + AsciiLine(lineSize + 100, 2));
    const double advance = Advance(memo);
    const int y = int(Send(memo, B::SCI_TEXTHEIGHT, 0)) / 2;
    for (const int back : fromEnd) {
        const long column = long(lineSize) - back;
        // The caret at the end of the first line, the view scrolled to show it.
        Send(memo, B::SCI_GOTOPOS, static_cast<unsigned long>(lineSize));
        QCoreApplication::processEvents();
        // A quarter into the character: nearer its start than its end.
        const int x = int(ColumnX(memo, column) + advance / 4);
        QVERIFY2(x > 0 && x < memo.viewport()->width(), qPrintable(QStringLiteral("column %1 not shown").arg(column)));
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        QCOMPARE(Send(memo, B::SCI_GETCURRENTPOS), column);
        QTest::keyClick(&memo, Qt::Key_Down);
        QCOMPARE(Send(memo, B::SCI_GETCURRENTPOS), long(lineSize) + 2 + column);
        QTest::keyClick(&memo, Qt::Key_Up);
        QCOMPARE(Send(memo, B::SCI_GETCURRENTPOS), column);
    }
}

void tst_longlines::farEndDrawnAsNearTheStart_data()
{
    QTest::addColumn<qsizetype>("before"); // bytes of one-column characters before the shown text
    QTest::addColumn<QByteArray>("shown"); // starts 64 columns left of the left edge
    QTest::addColumn<int>("anchor"); // the selection, in columns from the left edge
    QTest::addColumn<int>("caret");
    const QByteArray words = "Grüße aus der Straßenbahn, über Brücken und Flüsse: „Fußgänger“ – 3 € je Öffnung. ";
    const QByteArray json = R"({"id":481516,"name":"Größe","tags":["Tür","Käse"],"active":true},)";
    QTest::newRow("words after 10 MB") << qsizetype(10'000'000) << words.repeated(8) << 40 << 40;
    QTest::newRow("JSON after 2 MB") << qsizetype(2'000'000) << json.repeated(10) << 40 << 40;
    QTest::newRow("selection over the left edge") << qsizetype(2'000'000) << words.repeated(8) << -10 << 30;
    QTest::newRow("selection inside") << qsizetype(2'000'000) << json.repeated(10) << 12 << 57;
    QTest::newRow("tabs and control characters") << qsizetype(1'000'000)
                                                 << QByteArray("ab\tcd\x01"
                                                               "ef\t\tgh\x7f"
                                                               "ij ")
                                                        .repeated(30)
                                                 << 40 << 40;
}

// The end of a long line against a short one of the same last characters, both scrolled by whole
// periods of the font's advance, so every character lands on the same pixel: drawing must start
// near the shown text in the long line and still draw it exactly.
void tst_longlines::farEndDrawnAsNearTheStart()
{
    QFETCH(qsizetype, before);
    QFETCH(QByteArray, shown);
    QFETCH(int, anchor);
    QFETCH(int, caret);
    auto longForm = ShownForm();
    auto shortForm = ShownForm();
    platform::TMemo &longMemo = *longForm->Memo1, &shortMemo = *shortForm->Memo1;
    // 64 columns span a whole number of pixels when the advance is in 64ths of a pixel, as Qt has it.
    const double period = 64 * Advance(longMemo);
    QCOMPARE(period, std::round(period));
    const QByteArray context = AsciiLine(64, 3);
    const qsizetype periods = before / 64;
    longMemo.SetText(AsciiLine(periods * 64 - 64, 4) + context + shown);
    shortMemo.SetText(context + shown);
    ShowFromColumn(longMemo, long(periods * 64), caret, anchor);
    ShowFromColumn(shortMemo, 64, caret, anchor);
    COMPARE_SCREENS(Screen(longMemo), Screen(shortMemo));
}

void tst_longlines::advanceTableOnlyForFixedPitch_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<qreal>("letterSpacing"); // in pixels, added by the layout but not by an advance
    QTest::addColumn<qreal>("wordSpacing");
    QTest::addColumn<bool>("table");
    QTest::newRow("fixed pitch") << QStringLiteral("DejaVu Sans Mono") << 0.0 << 0.0 << true;
    QTest::newRow("other fixed pitch") << QStringLiteral("Liberation Mono") << 0.0 << 0.0 << true;
    QTest::newRow("proportional") << QStringLiteral("DejaVu Sans") << 0.0 << 0.0 << false;
    QTest::newRow("proportional of the same design") << QStringLiteral("Liberation Sans") << 0.0 << 0.0 << false;
    // No installed fixed-pitch font kerns; spacing moves characters off their advances the same way.
    QTest::newRow("fixed pitch, letters spaced") << QStringLiteral("DejaVu Sans Mono") << 0.5 << 0.0 << false;
    QTest::newRow("fixed pitch, words spaced") << QStringLiteral("Liberation Mono") << 0.0 << 3.0 << false;
}

// Only a font whose layout places every character at the sum of the advances before it may be measured
// by its table; the editing area's own font is one.
void tst_longlines::advanceTableOnlyForFixedPitch()
{
    QFETCH(QString, family);
    QFETCH(qreal, letterSpacing);
    QFETCH(qreal, wordSpacing);
    QFETCH(bool, table);
    const QString missing = Installed(family);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    auto form = ShownForm();
    QVERIFY(QtTextWidths::UsesAdvanceTable(EditingFont(*form->Memo1), form->Memo1->viewport()));
    QFont font(family);
    font.setPointSize(12);
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    font.setWordSpacing(wordSpacing);
    QCOMPARE(QtTextWidths::UsesAdvanceTable(font, form->Memo1->viewport()), table);
}

void tst_longlines::measuredWhereQtLaysOut_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("text"); // of one style
    const QString german = QStringLiteral(
        "Grüße „Fußgänger“ – 3 € je Öffnung: AVATAR Tower, Wolf Yacht, office affine.");
    QTest::newRow("fixed pitch") << QStringLiteral("Liberation Mono") << german;
    QTest::newRow("fixed pitch and characters from other fonts")
        << QStringLiteral("Liberation Mono") << QStringLiteral("Schnee ☃ ♞ ⌘ und 中文 ✓ dazwischen ≠ ∑");
    QTest::newRow("Chinese from a fallback font")
        << QStringLiteral("DejaVu Sans Mono")
        << QStringLiteral("我们的国家，大学里的人说：“好！”。ひらがな カタカナ ㄅㄆ");
    // Longer than a segment: the pieces after the first are measured from the advances it gave.
    QTest::newRow("Chinese, added up from advances laid out before")
        << QStringLiteral("DejaVu Sans Mono") << QStringLiteral("我们的国家，大学里的人说：「好！」。 ").repeated(12);
    QTest::newRow("proportional with kerning") << QStringLiteral("DejaVu Sans") << german;
    QTest::newRow("proportional of another design") << QStringLiteral("Liberation Serif") << german;
    QTest::newRow("combining marks") << QStringLiteral("DejaVu Sans")
                                     << QStringLiteral("Cafe\u0301 a\u0308b n\u0303o WAVE");
    QTest::newRow("right to left") << QStringLiteral("DejaVu Sans")
                                   << QStringLiteral("abc \u05e9\u05dc\u05d5\u05dd def 12");
    QTest::newRow("beyond the BMP") << QStringLiteral("DejaVu Sans Mono")
                                    << QStringLiteral("a\U0001D11Eb\U0001F600c AV");
}

// Each character of a short line ends where Qt's layout of the line puts the cursor after it.
void tst_longlines::measuredWhereQtLaysOut()
{
    QFETCH(QString, family);
    QFETCH(QString, text);
    const QString missing = Installed(family);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    auto form = ShownForm();
    platform::TMemo &memo = *form->Memo1;
    memo.SetFont(family, 12, false);
    memo.SetText(text.toUtf8());
    QTextLayout layout(text, EditingFont(memo), memo.viewport());
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const double left = double(Send(memo, B::SCI_GETMARGINLEFT));
    long position = 0;
    for (qsizetype unit = 0; unit < text.size();) {
        unit += text.at(unit).isHighSurrogate() ? 2 : 1;
        position = Send(memo, B::SCI_POSITIONAFTER, static_cast<unsigned long>(position));
        QCOMPARE(Send(memo, B::SCI_POINTXFROMPOSITION, 0, position), long(left + line.cursorToX(int(unit))));
    }
    QCOMPARE(position, long(text.toUtf8().size()));
}

void tst_longlines::changeLaidOutAsTheWholeLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<qsizetype>("at");
    QTest::addColumn<QByteArrayList>("inserted"); // one after the other, the line shown after each
    QTest::addColumn<qsizetype>("deleted"); // then as many bytes after at
    QTest::addColumn<QString>("family"); // when not the editing area's own font
    // False: the deletion first, then the insertions, and nothing shown before the last of them, as
    // typing or pasting over a selection does.
    QTest::addColumn<bool>("shownBetween");
    // Whether the line is laid out only around the change, and which old positions after it are taken
    // over instead of measuring again: a run's without break characters, or those of text of one period
    // from an old start whole periods away.
    QTest::addColumn<bool>("around");
    QTest::addColumn<Taken>("takenOver");
    const QByteArray words = AsciiLine(200'000, 5);
    const QByteArray german = GermanLine(200'000);
    // A walk through text of one period repeated never meets the old walk again when the change moved
    // it by other than whole periods: records that differ.
    const QByteArray json = JsonLine(200'000);
    QByteArray tabbed = words;
    tabbed[150'000] = '\t';
    QByteArray tabs = words;
    for (qsizetype at = 997; at < tabs.size(); at += 311)
        tabs[at] = '\t';
    const QByteArray letters(200'000, 'a');
    const QByteArray pasted = AsciiLine(5'000, 6);
    QTest::newRow("typed at the start") << words << qsizetype(0) << QByteArrayList{"x", "y", "z"} << qsizetype(0)
                                        << QString() << true << true << Taken::Nothing;
    QTest::newRow("typed in the middle") << words << qsizetype(100'000) << QByteArrayList{"x", " ", "y"} << qsizetype(0)
                                         << QString() << true << true << Taken::Nothing;
    QTest::newRow("typed at the end") << words << words.size() << QByteArrayList{"x", "y"} << qsizetype(0) << QString()
                                      << true << true << Taken::Nothing;
    QTest::newRow("deleted at the start")
        << words << qsizetype(0) << QByteArrayList{} << qsizetype(1) << QString() << true << true << Taken::Nothing;
    QTest::newRow("deleted in the middle") << words << qsizetype(100'000) << QByteArrayList{} << qsizetype(1)
                                           << QString() << true << true << Taken::Nothing;
    QTest::newRow("umlauts typed") << german << qsizetype(100'007) << QByteArrayList{"ä", "ß", "€", "„"} << qsizetype(0)
                                   << QString() << true << true << Taken::Nothing;
    QTest::newRow("pasted") << german << qsizetype(50'000) << QByteArrayList{pasted} << qsizetype(0) << QString()
                            << true << true << Taken::Nothing;
    QTest::newRow("deleted across segments") << json << qsizetype(100'000) << QByteArrayList{} << qsizetype(1'500)
                                             << QString() << true << true << Taken::Nothing;
    QTest::newRow("typed before a tab") << tabbed << qsizetype(100'000) << QByteArrayList{"x", "yz"} << qsizetype(0)
                                        << QString() << true << true << Taken::Nothing;
    QTest::newRow("typed after a tab") << tabbed << qsizetype(150'010) << QByteArrayList{"x", "yz"} << qsizetype(0)
                                       << QString() << true << true << Taken::Nothing;
    QTest::newRow("tab typed") << words << qsizetype(100'000) << QByteArrayList{"\t", "x"} << qsizetype(0) << QString()
                               << true << true << Taken::Nothing;
    QTest::newRow("tab deleted") << tabbed << qsizetype(150'000) << QByteArrayList{} << qsizetype(1) << QString()
                                 << true << true << Taken::Nothing;
    QTest::newRow("a control character typed") << json << qsizetype(100'000) << QByteArrayList{"\x01"} << qsizetype(0)
                                               << QString() << true << true << Taken::Nothing;
    QTest::newRow("one letter throughout") << letters << qsizetype(100'000) << QByteArrayList{"b", "c"} << qsizetype(3)
                                           << QString() << true << true << Taken::Run;
    // More than a million positions after the change are moved in pieces at once.
    const QByteArray big = AsciiLine(1'200'000, 7);
    QTest::newRow("typed at the start of 1.2 MB") << big << qsizetype(10) << QByteArrayList{"x", "ä"} << qsizetype(0)
                                                  << QString() << true << true << Taken::Nothing;
    QTest::newRow("deleted at the start of 1.2 MB")
        << big << qsizetype(0) << QByteArrayList{} << qsizetype(3) << QString() << true << true << Taken::Nothing;
    QTest::newRow("pasted at the start of 1.2 MB") << big << qsizetype(20) << QByteArrayList{pasted} << qsizetype(0)
                                                   << QString() << true << true << Taken::Nothing;
    // Runs without break characters: pieces cut at grid points of the line, the old positions after
    // the change taken over.
    const QByteArray chinese = ChineseLine(200'000);
    QTest::newRow("one letter, typed at the start") << letters << qsizetype(0) << QByteArrayList{"b", "cd"}
                                                    << qsizetype(0) << QString() << true << true << Taken::Run;
    QTest::newRow("one letter, deleted in the middle")
        << letters << qsizetype(123'457) << QByteArrayList{} << qsizetype(5) << QString() << true << true << Taken::Run;
    QTest::newRow("one letter, typed over a selection") << letters << qsizetype(100'001) << QByteArrayList{"ä"}
                                                        << qsizetype(3) << QString() << false << true << Taken::Run;
    // Not a whole number of pieces: the grid points after it are not those of before.
    QTest::newRow("one letter, pasted") << letters << qsizetype(70'000) << QByteArrayList{pasted + "y"} << qsizetype(0)
                                        << QString() << true << true << Taken::Run;
    QTest::newRow("Chinese, typed") << chinese << qsizetype(100'000) << QByteArrayList{"中", "x", "，"} << qsizetype(0)
                                    << QString() << true << true << Taken::Run;
    QTest::newRow("Chinese, a character typed over") << chinese << qsizetype(150'000) << QByteArrayList{"x"}
                                                     << qsizetype(3) << QString() << false << true << Taken::Run;
    // A change of other than whole grid steps: where the walk meets an old start, the old pieces after it
    // that the grid cut are cut anew (an ASCII letter among three-byte characters meets two in three).
    QTest::newRow("Chinese, a letter typed") << chinese << qsizetype(150'000) << QByteArrayList{"x"} << qsizetype(0)
                                             << QString() << true << true << Taken::Run;
    QTest::newRow("Chinese, two letters typed") << chinese << qsizetype(100'000) << QByteArrayList{"xy"} << qsizetype(0)
                                                << QString() << true << true << Taken::Run;
    QByteArray chineseWithLetter = chinese;
    chineseWithLetter.insert(150'000, 'x');
    QTest::newRow("Chinese, a letter deleted") << chineseWithLetter << qsizetype(150'000) << QByteArrayList{}
                                               << qsizetype(1) << QString() << true << true << Taken::Run;
    QTest::newRow("Chinese, a letter typed over a selection")
        << chinese << qsizetype(150'000) << QByteArrayList{"x"} << qsizetype(6) << QString() << false << true
        << Taken::Run;
    // Runs far after the change, beyond where the walk met the old starts.
    QTest::newRow("one letter after words, typed in the words")
        << words.left(100'000) + letters.mid(100'000) << qsizetype(50'000) << QByteArrayList{"x"} << qsizetype(0)
        << QString() << true << true << Taken::Run;
    QTest::newRow("Chinese after words, typed in the words")
        << words.left(99'999) + chinese.mid(99'999) << qsizetype(50'000) << QByteArrayList{"x"} << qsizetype(0)
        << QString() << true << true << Taken::Run;
    QTest::newRow("Chinese around words, a letter typed")
        << chinese.left(99'999) + words.mid(100'000, 2'000) + chinese.mid(102'000) << qsizetype(50'000)
        << QByteArrayList{"x"} << qsizetype(0) << QString() << true << true << Taken::Run;
    // Words of more than a hundred letters: each is cut where the grid point lies, so all pieces after
    // the change are cut anew, up to the line's end, which is near.
    const QByteArray longWords = Repeated(QByteArray(120, 'a') + " b" + QByteArray(7, 'c') + ",", 70'000);
    QTest::newRow("long words, a letter typed") << longWords << qsizetype(60'000) << QByteArrayList{"x"} << qsizetype(0)
                                                << QString() << true << true << Taken::Nothing;
    QTest::newRow("Chinese, deleted at the start")
        << chinese << qsizetype(0) << QByteArrayList{} << qsizetype(6) << QString() << true << true << Taken::Run;
    // Where a proportional font's segments are cut shows: kerning is lost across a cut.
    const QString proportional = QStringLiteral("DejaVu Sans");
    QTest::newRow("proportional, typed") << german << qsizetype(100'007) << QByteArrayList{"V", "A", "T"}
                                         << qsizetype(0) << proportional << true << true << Taken::Nothing;
    QTest::newRow("proportional, pasted") << words << qsizetype(100'000) << QByteArrayList{pasted} << qsizetype(0)
                                          << proportional << true << true << Taken::Nothing;
    QTest::newRow("proportional, deleted") << json << qsizetype(100'000) << QByteArrayList{} << qsizetype(777)
                                           << proportional << true << true << Taken::Nothing;
    // Changes made before the line is shown again are laid out around as one.
    QTest::newRow("typed over a selection") << words << qsizetype(100'000) << QByteArrayList{"x"} << qsizetype(5)
                                            << QString() << false << true << Taken::Nothing;
    QTest::newRow("pasted over a selection") << json << qsizetype(100'000) << QByteArrayList{pasted} << qsizetype(1'500)
                                             << QString() << false << true << Taken::Nothing;
    QTest::newRow("umlauts typed before a repaint") << german << qsizetype(100'007) << QByteArrayList{"ä", "x", "€"}
                                                    << qsizetype(0) << QString() << false << true << Taken::Nothing;
    QTest::newRow("typed over a selection before a tab")
        << tabbed << qsizetype(100'000) << QByteArrayList{"x"} << qsizetype(3) << QString() << false << true
        << Taken::Nothing;
    QTest::newRow("typed over a selection at the end") << words << words.size() - 4 << QByteArrayList{"xy"}
                                                       << qsizetype(4) << QString() << false << true << Taken::Nothing;
    QTest::newRow("proportional, typed over a selection")
        << german << qsizetype(100'007) << QByteArrayList{"V", "A"} << qsizetype(6) << proportional << false << true
        << Taken::Nothing;
    // Text of one period repeated: a walk moved by other than whole periods never meets the old one (where
    // it does not happen to come to an old start); the old starts whole periods away, or the walk's own
    // cycle of segments, are taken over up to near the line's end.
    const QByteArray abc = QByteArray("abc ").repeated(50'000);
    const QByteArray zeros = QByteArray("0,").repeated(100'000);
    QByteArray measures;
    while (measures.size() < 200'000)
        measures += "Größe: 12,5 × 3 m; Fläche 37,5 m². ";
    QTest::newRow("one period, typed") << abc << qsizetype(100'001) << QByteArrayList{"x", "y"} << qsizetype(0)
                                       << QString() << true << true << Taken::Nothing;
    QTest::newRow("one period, a whole period typed") << abc << qsizetype(100'000) << QByteArrayList{"abc "}
                                                      << qsizetype(0) << QString() << true << true << Taken::Periods;
    QTest::newRow("one period, typed over a selection") << abc << qsizetype(100'002) << QByteArrayList{"x"}
                                                        << qsizetype(3) << QString() << false << true << Taken::Periods;
    QTest::newRow("one period, typed at the start")
        << abc << qsizetype(0) << QByteArrayList{"x"} << qsizetype(0) << QString() << true << true << Taken::Nothing;
    QTest::newRow("one period, typed near the end") << abc << abc.size() - 700 << QByteArrayList{"x"} << qsizetype(0)
                                                    << QString() << true << true << Taken::Nothing;
    QTest::newRow("zeros, typed") << zeros << qsizetype(100'000) << QByteArrayList{"1", "2", "3"} << qsizetype(0)
                                  << QString() << true << true << Taken::Periods;
    QTest::newRow("zeros, deleted") << zeros << qsizetype(123'457) << QByteArrayList{} << qsizetype(3) << QString()
                                    << true << true << Taken::Periods;
    QTest::newRow("zeros, typed over a selection") << zeros << qsizetype(100'000) << QByteArrayList{"x"} << qsizetype(3)
                                                   << QString() << false << true << Taken::Periods;
    QTest::newRow("zeros, pasted") << zeros << qsizetype(70'000) << QByteArrayList{pasted} << qsizetype(0) << QString()
                                   << true << true << Taken::Periods;
    QTest::newRow("a longer period, typed") << measures << qsizetype(100'007) << QByteArrayList{"ä", "x"}
                                            << qsizetype(0) << QString() << true << true << Taken::Periods;
    QTest::newRow("a longer period, deleted") << measures << qsizetype(100'000) << QByteArrayList{} << qsizetype(7)
                                              << QString() << true << true << Taken::Periods;
    QTest::newRow("one period, proportional, over a selection")
        << abc << qsizetype(100'002) << QByteArrayList{"V"} << qsizetype(3) << proportional << false << true
        << Taken::Periods;
    // Repeated up to a point only: taken over up to near it, laid out from there until the walk meets the
    // old starts after it; a few kilobytes are laid out as they are.
    const QByteArray periodThenWords = zeros.left(120'000) + words.mid(120'000);
    QTest::newRow("one period up to a point") << periodThenWords << qsizetype(50'000) << QByteArrayList{"x", "y"}
                                              << qsizetype(0) << QString() << true << true << Taken::Periods;
    QTest::newRow("one period in brackets, typed over a selection")
        << "[" + zeros + "]" << qsizetype(100'000) << QByteArrayList{"x"} << qsizetype(3) << QString() << false << true
        << Taken::Periods;
    QByteArray sums;
    while (sums.size() < 150'000)
        sums += "Breite: 12,5 m; Laenge 3 m; Summe. ";
    QTest::newRow("a longer period up to a point, then tabs")
        << sums + tabs.mid(sums.size()) << qsizetype(100'007) << QByteArrayList{"x"} << qsizetype(3) << QString()
        << false << true << Taken::Periods;
    QTest::newRow("one period for a few kilobytes")
        << zeros.left(5'000) + words.mid(5'000) << qsizetype(3'000) << QByteArrayList{"x"} << qsizetype(0) << QString()
        << true << true << Taken::Nothing;
    // Tabs after the change: the positions up to the first move by the change in width, those after it
    // by the change of its end.
    QTest::newRow("typed right before a tab") << tabbed << qsizetype(149'999) << QByteArrayList{"x"} << qsizetype(0)
                                              << QString() << true << true << Taken::Nothing;
    QTest::newRow("typed at a tab") << tabbed << qsizetype(150'000) << QByteArrayList{"x", "y"} << qsizetype(0)
                                    << QString() << true << true << Taken::Nothing;
    QTest::newRow("typed far before a tab") << tabbed << qsizetype(2'000) << QByteArrayList{"x"} << qsizetype(0)
                                            << QString() << true << true << Taken::Nothing;
    QTest::newRow("typed before many tabs") << tabs << qsizetype(100'000) << QByteArrayList{"x", "y", "z"}
                                            << qsizetype(0) << QString() << true << true << Taken::Nothing;
    QTest::newRow("a tab moved over a stop") << tabs << qsizetype(100'000) << QByteArrayList{"123456789"}
                                             << qsizetype(0) << QString() << true << true << Taken::Nothing;
    QTest::newRow("a tab moved back over a stop") << tabs << qsizetype(100'000) << QByteArrayList{} << qsizetype(9)
                                                  << QString() << true << true << Taken::Nothing;
    QTest::newRow("a tab typed before tabs") << tabs << qsizetype(100'000) << QByteArrayList{"\t"} << qsizetype(0)
                                             << QString() << true << true << Taken::Nothing;
    QTest::newRow("typed over a selection before tabs") << tabs << qsizetype(100'000) << QByteArrayList{"xy"}
                                                        << qsizetype(5) << QString() << false << true << Taken::Nothing;
    QTest::newRow("proportional, typed before tabs") << tabs << qsizetype(100'000) << QByteArrayList{"V", "W", "i"}
                                                     << qsizetype(0) << proportional << true << true << Taken::Nothing;
    QTest::newRow("one letter, typed before tabs")
        << letters.left(100'000) + tabs.mid(100'000) << qsizetype(50'000) << QByteArrayList{"b"} << qsizetype(0)
        << QString() << true << true << Taken::Run;
}

// A long line laid out again only around a change must show and place everything as a layout of the
// whole line does: at the change and at the far end.
void tst_longlines::changeLaidOutAsTheWholeLine()
{
    QFETCH(QByteArray, line);
    QFETCH(qsizetype, at);
    QFETCH(QByteArrayList, inserted);
    QFETCH(qsizetype, deleted);
    QFETCH(QString, family);
    QFETCH(bool, shownBetween);
    QFETCH(bool, around);
    QFETCH(Taken, takenOver);
    auto form = ShownForm();
    platform::TMemo &memo = *form->Memo1;
    if (!family.isEmpty())
        memo.SetFont(family, 12, false);
    memo.SetText(line);
    const auto xAt = [&memo](long position) { return Send(memo, B::SCI_POINTXFROMPOSITION, 0, position); };
    xAt(0); // laid out as a whole
    // The start of the character at that byte.
    const long start = at >= line.size() ? long(line.size())
                                         : Send(memo, B::SCI_POSITIONBEFORE, static_cast<unsigned long>(at + 1));
    long position = start;
    const Scintilla::LayoutCounts before = Scintilla::layoutCounts;
    if (!shownBetween && deleted > 0)
        Send(memo, B::SCI_DELETERANGE, static_cast<unsigned long>(position), long(deleted));
    for (const QByteArray &text : inserted) {
        Send(memo, B::SCI_INSERTTEXT, static_cast<unsigned long>(position), reinterpret_cast<long>(text.constData()));
        position += long(text.size());
        if (shownBetween) {
            Send(memo, B::SCI_GOTOPOS, static_cast<unsigned long>(position));
            QCoreApplication::processEvents();
        }
    }
    if (shownBetween && deleted > 0)
        Send(memo, B::SCI_DELETERANGE, static_cast<unsigned long>(position), long(deleted));
    const long length = Send(memo, B::SCI_GETLENGTH);
    // Where the layout around the changes puts each character and starts each segment, to the bit.
    const LineLayout changed = Layout(memo);
    const Scintilla::LayoutCounts after = Scintilla::layoutCounts;
    const long long layouts = after.laidOutAroundChange - before.laidOutAroundChange;
    const long long measured = after.bytesMeasured - before.bytesMeasured;
    if (around) {
        QVERIFY2(layouts > 0, "not laid out around the change");
        // What was inserted and some segments around each change (text of records that differ in
        // little takes some dozens of segments to be cut as before), far from the whole line.
        const long long bound = (inserted.size() + 1) * 16384LL + inserted.join().size();
        QVERIFY2(measured < bound, qPrintable(QStringLiteral("%1 bytes measured").arg(measured)));
    } else {
        QCOMPARE(layouts, 0);
    }
    QCOMPARE(after.runsTakenOver > before.runsTakenOver, takenOver == Taken::Run);
    QCOMPARE(after.periodsTakenOver > before.periodsTakenOver, takenOver == Taken::Periods);
    const auto shown = [&](long caret) {
        Send(memo, B::SCI_GOTOPOS, static_cast<unsigned long>(caret));
        return Screen(memo);
    };
    // Where every position is (one misplaced piece anywhere shows), then the screen at the change and
    // at the end, each time scrolled from the line's start; the caret is hidden by Screen, where it
    // stands decides only what is in view.
    const auto look = [&] {
        Send(memo, B::SCI_SETXOFFSET, 0);
        QList<long> xs;
        for (long probe = 0; probe <= length; ++probe)
            xs.append(xAt(probe));
        QImage atChange = shown(position);
        return std::make_tuple(xs, atChange, shown(length));
    };
    const auto [xs, atChange, atEnd] = look();
    Send(memo, B::SCI_STYLESETSIZE, B::STYLE_DEFAULT,
         Send(memo, B::SCI_STYLEGETSIZE, B::STYLE_DEFAULT)); // lays out anew
    const auto [wholeXs, wholeAtChange, wholeAtEnd] = look();
    const LineLayout whole = Layout(memo);
    QCOMPARE(Scintilla::layoutCounts.laidOutAroundChange, after.laidOutAroundChange); // laid out whole
    QCOMPARE(changed.positions.size(), whole.positions.size());
    for (qsizetype i = 0; i < whole.positions.size(); ++i) {
        if (changed.positions[i] != whole.positions[i])
            QFAIL(qPrintable(QStringLiteral("position %1: %2 instead of %3")
                                 .arg(i)
                                 .arg(changed.positions[i], 0, 'g', 17)
                                 .arg(whole.positions[i], 0, 'g', 17)));
    }
    QCOMPARE(changed.segmentStarts, whole.segmentStarts);
    QCOMPARE(xs, wholeXs);
    COMPARE_SCREENS(atChange, wholeAtChange);
    COMPARE_SCREENS(atEnd, wholeAtEnd);
}

void tst_longlines::keptLaidOutAmongOtherLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line"); // the long line, typed into
    QTest::addColumn<int>("other"); // a line shown with it, which the caret visits and a key changes
    const QByteArray words = AsciiLine(200'000, 5);
    const QByteArray shortLines = QByteArray("kurze Zeile\r\n").repeated(40);
    // The most common long line: its line end, and the empty last line shown below it.
    QTest::newRow("ended by CR LF") << words + "\r\n" << 0 << 1;
    QTest::newRow("between short lines") << "Erste Zeile\r\n" + words + "\r\nLetzte Zeile" << 1 << 2;
    QTest::newRow("among a page of short lines") << shortLines + words + "\r\n" + shortLines << 40 << 39;
    // Both shown at once, the caret going from one to the other.
    QTest::newRow("beside a second long line") << words + "\r\n" + AsciiLine(200'000, 6) << 0 << 1;
    QTest::newRow("the second of two long lines") << words + "\r\n" + AsciiLine(200'000, 6) << 1 << 0;
}

// Every line shown keeps its layout while other lines are painted and the caret goes from line to
// line, so a repaint lays nothing out again and a change in a long line is laid out only around it,
// as where it is the only line; each line's positions then are those of a whole layout.
void tst_longlines::keptLaidOutAmongOtherLines()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(int, other);
    auto form = ShownForm();
    platform::TMemo &memo = *form->Memo1;
    memo.SetText(text);
    const auto lineStart = [&memo](int number) { return Send(memo, B::SCI_POSITIONFROMLINE, number); };
    // The bytes laid out to take a step, put the caret there and paint everything shown.
    const auto measured = [&memo](long caret, const std::function<void()> &step = {}) {
        const long long before = Scintilla::layoutCounts.bytesMeasured;
        if (step)
            step();
        Send(memo, B::SCI_GOTOPOS, static_cast<unsigned long>(caret));
        memo.viewport()->repaint();
        return Scintilla::layoutCounts.bytesMeasured - before;
    };
    const long at = lineStart(line) + 1000;
    QVERIFY(measured(at) > 0); // the first layout of what is shown
    QCOMPARE(measured(at), 0LL);
    QCOMPARE(measured(lineStart(other)), 0LL);
    QCOMPARE(measured(at), 0LL);
    // A key typed and shown: the bytes laid out for it, and how many changes were laid out around.
    struct Typed {
        long long measured, around;
    };
    const auto typed = [&](long position, const char *key) {
        const long long around = Scintilla::layoutCounts.laidOutAroundChange;
        const long long bytes = measured(position + 1, [&] {
            Send(memo, B::SCI_INSERTTEXT, static_cast<unsigned long>(position), reinterpret_cast<long>(key));
        });
        return Typed{bytes, Scintilla::layoutCounts.laidOutAroundChange - around};
    };
    const Typed inLine = typed(at, "x");
    QCOMPARE(inLine.around, 1LL);
    QVERIFY2(inLine.measured < 16384, qPrintable(QStringLiteral("%1 bytes measured").arg(inLine.measured)));
    // The other line's own layout, around the change where it is long.
    const Typed inOther = typed(lineStart(other), "y");
    QVERIFY2(inOther.measured < 16384, qPrintable(QStringLiteral("%1 bytes measured").arg(inOther.measured)));
    QCOMPARE(measured(at), 0LL);
    // The view made smaller and as large as before, the two lines at its top and the caret on the
    // other: only the lines shown anew are laid out.
    const QSize size = form->size();
    Send(memo, B::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(std::min(line, other)));
    QVERIFY(measured(lineStart(other)) < 16384);
    const auto resized = [&form](QSize to) {
        return [&form, to] {
            form->resize(to);
            QCoreApplication::processEvents();
        };
    };
    for (const int part : {2, 5})
        QCOMPARE(measured(lineStart(other), resized(QSize(size.width(), size.height() / part))), 0LL);
    QVERIFY(measured(at, resized(size)) < 16384);
    std::array<LineLayout, 2> kept = {Layout(memo, line), Layout(memo, other)};
    Send(memo, B::SCI_STYLESETSIZE, B::STYLE_DEFAULT,
         Send(memo, B::SCI_STYLEGETSIZE, B::STYLE_DEFAULT)); // lays out anew
    for (const int number : {line, other}) {
        const QString wrong = LayoutDifference(kept[number == line ? 0 : 1], Layout(memo, number));
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("line %1: ").arg(number) + wrong));
    }
}

void tst_longlines::keptWhereOtherLinesChange_data()
{
    QTest::addColumn<QList<Edit>>("edits"); // made one after the other
    QTest::addColumn<bool>("shownBetween"); // everything shown painted after each, else only after the last
    QTest::addColumn<bool>("kept"); // whether the long line's layout stays as it was
    const int end = -1;
    const int afterLong = 200'001; // after the long line's CR
    QTest::newRow("a key in a line before") << QList<Edit>{{0, 2, 0, "x"}} << true << true;
    QTest::newRow("Enter in a line before") << QList<Edit>{{0, 2, 0, "\r\n"}} << true << true;
    QTest::newRow("lines pasted before") << QList<Edit>{{0, 0, 0, "neu\r\nneu\r\n"}} << true << true;
    QTest::newRow("a line joined to the one before") << QList<Edit>{{0, end, 2, {}}} << true << true;
    QTest::newRow("lines deleted before") << QList<Edit>{{0, 0, 12, {}}} << true << true;
    QTest::newRow("Enter and Backspace before") << QList<Edit>{{1, end, 0, "\r\n"}, {1, end, 2, {}}} << true << true;
    QTest::newRow("the line before deleted") << QList<Edit>{{1, 0, 6, {}}} << true << true;
    QTest::newRow("a line pasted at the long line's start") << QList<Edit>{{2, 0, 0, "neu\r\n"}} << true << true;
    QTest::newRow("Enter at the long line's end") << QList<Edit>{{2, end, 0, "\r\n"}} << true << true;
    QTest::newRow("an empty line after it deleted") << QList<Edit>{{3, 0, 0, "\r\n"}, {2, end, 2, {}}} << true << true;
    QTest::newRow("Enter in a line after") << QList<Edit>{{3, 2, 0, "\r\n"}} << true << true;
    QTest::newRow("a line joined after") << QList<Edit>{{3, end, 2, {}}} << true << true;
    QTest::newRow("typed at the start of the line after") << QList<Edit>{{3, 0, 0, "x"}} << true << true;
    // A change in the long line not yet shown when lines are added before it.
    QTest::newRow("typed in the long line, then Enter before")
        << QList<Edit>{{2, 1000, 0, "x"}, {0, 2, 0, "\r\n"}} << false << true;
    // Where the long line's own text changes with the lines, it is laid out again.
    QTest::newRow("the line after joined to the long line's end") << QList<Edit>{{2, end, 2, {}}} << true << false;
    QTest::newRow("the line before deleted with the long line's start") << QList<Edit>{{1, 0, 16, {}}} << true << false;
    QTest::newRow("a line end typed into the long line's start") << QList<Edit>{{2, 0, 0, "neu\r\nX"}} << true << false;
    // An LF inserted after a lone CR joins it: the rest goes to the start of the line after.
    QTest::newRow("an LF after a lone CR") << QList<Edit>{{0, 5, 1, {}}, {0, 5, 0, "\nX"}} << true << true;
    QTest::newRow("lines after a lone CR") << QList<Edit>{{0, 5, 1, {}}, {0, 5, 0, "\nX\r\nY"}} << true << true;
    QTest::newRow("an LF after a lone CR before the long line")
        << QList<Edit>{{1, 5, 1, {}}, {1, 5, 0, "\nX"}} << true << false;
    QTest::newRow("an LF after the long line's lone CR")
        << QList<Edit>{{2, afterLong, 1, {}}, {2, afterLong, 0, "\nY"}} << true << false;
}

// A change in one line leaves the layouts of the others as they were, renumbered where lines came or
// went before them: the long line shown beside is neither laid out again nor compared with the
// document; and every line's layout is then that of a whole layout.
void tst_longlines::keptWhereOtherLinesChange()
{
    QFETCH(QList<Edit>, edits);
    QFETCH(bool, shownBetween);
    QFETCH(bool, kept);
    auto form = ShownForm();
    platform::TMemo &memo = *form->Memo1;
    memo.SetText("eins\r\nzwei\r\n" + AsciiLine(200'000, 5) + "\r\ndrei\r\nvier");
    memo.viewport()->repaint();
    const Scintilla::LayoutCounts before = Scintilla::layoutCounts;
    for (const Edit &edit : edits) {
        const unsigned long line = static_cast<unsigned long>(edit.line);
        const long position = edit.column == -1 ? Send(memo, B::SCI_GETLINEENDPOSITION, line)
                                                : Send(memo, B::SCI_POSITIONFROMLINE, line) + edit.column;
        if (edit.deleted > 0)
            Send(memo, B::SCI_DELETERANGE, static_cast<unsigned long>(position), long(edit.deleted));
        if (!edit.inserted.isEmpty())
            Send(memo, B::SCI_INSERTTEXT, static_cast<unsigned long>(position),
                 reinterpret_cast<long>(edit.inserted.constData()));
        if (shownBetween)
            memo.viewport()->repaint();
    }
    memo.viewport()->repaint();
    const long long measured = Scintilla::layoutCounts.bytesMeasured - before.bytesMeasured;
    const long long checked = Scintilla::layoutCounts.bytesChecked - before.bytesChecked;
    if (kept) {
        QVERIFY2(measured < 16384, qPrintable(QStringLiteral("%1 bytes measured").arg(measured)));
        QVERIFY2(checked < 16384, qPrintable(QStringLiteral("%1 bytes compared").arg(checked)));
    }
    const unsigned long lines = static_cast<unsigned long>(Send(memo, B::SCI_GETLINECOUNT));
    QList<LineLayout> shown;
    for (unsigned long line = 0; line < lines; ++line)
        shown.append(Layout(memo, line));
    Send(memo, B::SCI_STYLESETSIZE, B::STYLE_DEFAULT,
         Send(memo, B::SCI_STYLEGETSIZE, B::STYLE_DEFAULT)); // lays out anew
    for (unsigned long line = 0; line < lines; ++line) {
        const QString wrong = LayoutDifference(shown[qsizetype(line)], Layout(memo, line));
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("line %1: ").arg(line) + wrong));
    }
}

void tst_longlines::takenOverOnlyWhereWidthsAddUp_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QByteArray>("line"); // a run without break characters
    QTest::addColumn<qsizetype>("at");
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<bool>("takenOver"); // the old positions of some run after the change
    const QString kerned = QStringLiteral("DejaVu Sans");
    QByteArray pairs;
    while (pairs.size() < 200'000)
        pairs += "AVATAWAYTOVALUE";
    const QByteArray letters(200'000, 'a');
    // Kerned pairs in every piece: measured anew, the pieces cut elsewhere kern other pairs.
    QTest::newRow("kerned pairs throughout") << kerned << pairs << qsizetype(50'000) << QByteArray("Te") << false;
    QTest::newRow("kerned pairs, one typed") << kerned << pairs << qsizetype(100'001) << QByteArray("V") << false;
    // Without a kerned pair the positions add up in a proportional font too, and are taken over.
    QTest::newRow("one letter, a kerned pair typed")
        << kerned << letters << qsizetype(50'000) << QByteArray("Te") << true;
    // A kerned pair cut apart: neither piece kerns, but a piece cut elsewhere holds the pair whole.
    QByteArray cutPair = letters;
    cutPair.replace(59'999, 2, "Te");
    QTest::newRow("a kerned pair across a cut") << kerned << cutPair << qsizetype(50'000) << QByteArray("b") << true;
    QTest::newRow("one letter, fixed pitch")
        << QStringLiteral("DejaVu Sans Mono") << letters << qsizetype(50'000) << QByteArray("Te") << true;
}

// Where a layout takes the old positions of a run over instead of measuring it again, they are what
// a whole layout gives, to the bit, also in a font that kerns: clicks, the caret, Up and Down and
// drawing use them.
void tst_longlines::takenOverOnlyWhereWidthsAddUp()
{
    QFETCH(QString, family);
    QFETCH(QByteArray, line);
    QFETCH(qsizetype, at);
    QFETCH(QByteArray, typed);
    QFETCH(bool, takenOver);
    const QString missing = Installed(family);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    auto form = ShownForm();
    platform::TMemo &memo = *form->Memo1;
    memo.SetFont(family, 12, false);
    memo.SetText(line);
    Layout(memo); // laid out as a whole
    const Scintilla::LayoutCounts before = Scintilla::layoutCounts;
    Send(memo, B::SCI_INSERTTEXT, static_cast<unsigned long>(at), reinterpret_cast<long>(typed.constData()));
    const LineLayout changed = Layout(memo);
    const Scintilla::LayoutCounts after = Scintilla::layoutCounts;
    Send(memo, B::SCI_STYLESETSIZE, B::STYLE_DEFAULT,
         Send(memo, B::SCI_STYLEGETSIZE, B::STYLE_DEFAULT)); // lays out anew
    const LineLayout whole = Layout(memo);
    qsizetype differing = 0;
    double most = 0;
    for (qsizetype i = 0; i < std::min(changed.positions.size(), whole.positions.size()); ++i) {
        differing += changed.positions[i] != whole.positions[i];
        most = std::max(most, std::abs(changed.positions[i] - whole.positions[i]));
    }
    const QString wrong = LayoutDifference(changed, whole);
    QVERIFY2(wrong.isEmpty(),
             qPrintable(wrong + QStringLiteral("; %1 positions differ, by up to %2 px").arg(differing).arg(most)));
    QCOMPARE(after.laidOutAroundChange, before.laidOutAroundChange + 1);
    QCOMPARE(after.runsTakenOver > before.runsTakenOver, takenOver);
}

void tst_longlines::changesAtPlacesLaidOutAsTheWholeLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QList<Edit>>("edits"); // in the first line, each laid out before the next
    // The most positions the last change may move in memory (it is next to the one before, so only
    // those between the two, not the rest of the line); -1: not counted.
    QTest::addColumn<long long>("lastMoves");
    // The most bytes of text it may move (near the line's start, those before it); -1: not counted.
    QTest::addColumn<long long>("lastTextMoves");
    const QByteArray words = AsciiLine(200'000, 5);
    const QByteArray big = AsciiLine(1'200'000, 7);
    const QByteArray letters(200'000, 'a');
    const QByteArray chinese = ChineseLine(200'000);
    const auto key = [](int column, const QByteArray &text = "x") { return Edit{0, column, 0, text}; };
    const auto backspace = [](int column) { return Edit{0, column, 1, {}}; };
    QTest::newRow("keys at two places in turn")
        << words << QList<Edit>{key(100'000), key(100'001), key(30'000), key(30'001), key(100'004), key(100'005)}
        << 4096LL << -1LL;
    QTest::newRow("keys at block seams")
        << words << QList<Edit>{key(1023), key(1024), key(2048, "yz"), key(3071), key(3072)} << 4096LL << 4096LL;
    QTest::newRow("Backspace across a block seam")
        << words << QList<Edit>{backspace(2050), backspace(2049), backspace(2048), backspace(2047), backspace(2046)}
        << 4096LL << 4096LL;
    QTest::newRow("at the start") << words << QList<Edit>{key(0), key(0, "ä"), backspace(0), key(1)} << 4096LL
                                  << 4096LL;
    // Positions written past the room after the gap (a sixteenth of the line, less the gap) close it.
    QTest::newRow("in the middle, then pasted at the end")
        << words << QList<Edit>{key(100'000), key(int(words.size()) + 1, AsciiLine(7'000, 6)), key(100'000)} << -1LL
        << -1LL;
    // Backspaces at the end leave positions past the line's end, which a later move need not keep.
    QTest::newRow("deleted at the end, then typed in the middle")
        << words
        << QList<Edit>{key(100'000), backspace(int(words.size())), backspace(int(words.size()) - 1), key(100'001),
                       key(100'002)}
        << 4096LL << -1LL;
    QTest::newRow("far from the last, many positions between")
        << big << QList<Edit>{key(10), key(1'100'000), key(20), key(1'100'004), key(1'100'005)} << 4096LL << -1LL;
    QTest::newRow("a paste longer than the gap")
        << big << QList<Edit>{key(50'000), key(50'001, AsciiLine(30'000, 6)), key(80'001), key(80'002)} << 4096LL
        << -1LL;
    QTest::newRow("more deleted than the gap")
        << big << QList<Edit>{key(50'000), Edit{0, 50'001, 20'000, {}}, key(50'001), key(50'002)} << 4096LL << -1LL;
    QTest::newRow("typed over selections at places in turn")
        << words << QList<Edit>{Edit{0, 100'000, 3, "x"}, Edit{0, 40'000, 5, "yz"}, Edit{0, 40'002, 2, "w"}} << 4096LL
        << -1LL;
    QTest::newRow("one letter, at places in turn")
        << letters << QList<Edit>{key(100'000, "b"), key(150'000, "c"), backspace(99'999), key(99'999, "d")} << 4096LL
        << -1LL;
    QTest::newRow("Chinese, at places in turn")
        << chinese << QList<Edit>{key(99'999, "中"), key(30'003, "，"), key(100'002, "大"), key(100'005, "学")}
        << 4096LL << -1LL;
    // The text may start anywhere in the room before and after it: past that it is moved after the change.
    QTest::newRow("pasted at the start past the room before the text")
        << words
        << QList<Edit>{key(0, AsciiLine(12'000, 6)), Edit{0, 150'000, 10'000, {}}, key(0, AsciiLine(5'000, 8)), key(1),
                       key(2)}
        << -1LL << 4096LL; // the layout nearly full, too little room for a gap
    QTest::newRow("deleted at the start past the room after the text")
        << words << QList<Edit>{Edit{0, 0, 20'000, {}}, Edit{0, 0, 10'000, {}}, backspace(0), backspace(0)} << 4096LL
        << 4096LL;
    // Typing takes a slot of the gap a key: a run of keys longer than the gap makes it longer.
    QList<Edit> run;
    for (int i = 0; i < 7'000; ++i)
        run.append(key(100'000 + i));
    QTest::newRow("a run of keys longer than the gap") << words << run << 4096LL << -1LL;
}

// Changes at one place after the other, each laid out around: the layout keeps the positions of a
// line whose changes moved from place to place as a whole layout has them, to the bit.
void tst_longlines::changesAtPlacesLaidOutAsTheWholeLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QList<Edit>, edits);
    QFETCH(long long, lastMoves);
    QFETCH(long long, lastTextMoves);
    auto form = ShownForm();
    platform::TMemo &memo = *form->Memo1;
    memo.SetText(line);
    Send(memo, B::SCI_POINTXFROMPOSITION, 0, 0); // laid out as a whole
    const long long aroundBefore = Scintilla::layoutCounts.laidOutAroundChange;
    long long moved = 0;
    long long textMoved = 0;
    for (const Edit &edit : edits) {
        const unsigned long position = static_cast<unsigned long>(edit.column);
        const long long movedBefore = Scintilla::layoutCounts.positionsMoved;
        const long long textMovedBefore = Scintilla::layoutCounts.textMoved;
        if (edit.deleted > 0)
            Send(memo, B::SCI_DELETERANGE, position, long(edit.deleted));
        if (!edit.inserted.isEmpty())
            Send(memo, B::SCI_INSERTTEXT, position, reinterpret_cast<long>(edit.inserted.constData()));
        Send(memo, B::SCI_POINTXFROMPOSITION, 0, long(position)); // laid out around the change
        moved = Scintilla::layoutCounts.positionsMoved - movedBefore;
        textMoved = Scintilla::layoutCounts.textMoved - textMovedBefore;
    }
    QCOMPARE(Scintilla::layoutCounts.laidOutAroundChange - aroundBefore, edits.size());
    if (lastMoves >= 0)
        QVERIFY2(moved <= lastMoves, qPrintable(QStringLiteral("%1 positions moved").arg(moved)));
    if (lastTextMoves >= 0)
        QVERIFY2(textMoved <= lastTextMoves, qPrintable(QStringLiteral("%1 bytes of text moved").arg(textMoved)));
    const LineLayout changed = Layout(memo);
    Send(memo, B::SCI_STYLESETSIZE, B::STYLE_DEFAULT,
         Send(memo, B::SCI_STYLEGETSIZE, B::STYLE_DEFAULT)); // lays out anew
    const QString wrong = LayoutDifference(changed, Layout(memo));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void tst_longlines::laidOutInPiecesAsInOneWalk_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("family"); // and its size, when not the editing area's own font
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("pieces"); // at most; the ranges' walks start at length * k / pieces
    QTest::addColumn<bool>("inPieces"); // whether the layout is made in pieces
    QTest::addColumn<bool>("cycles"); // whether a walk repeats a cycle of segments of one period
    const QString kerned = QStringLiteral("DejaVu Sans");
    const QByteArray words = AsciiLine(400'000, 11);
    QTest::newRow("words") << words << QString() << 0 << 7 << true << false;
    QTest::newRow("words, as many pieces as threads run") << words << QString() << 0 << 0 << true << false;
    QTest::newRow("German") << GermanLine(400'000) << QString() << 0 << 9 << true << false;
    QTest::newRow("JSON") << JsonLine(500'000) << QString() << 0 << 7 << true << false;
    QTest::newRow("one letter") << QByteArray(600'000, 'a') << QString() << 0 << 7 << true << false;
    // Cut at grid points, measured from the advances of a fallback font: in a size no layout used
    // before, none is known to the threads yet, and this thread measures them in the line's order.
    QTest::newRow("Chinese") << ChineseLine(450'000) << QString() << 0 << 7 << true << false;
    QTest::newRow("Chinese, no advance learned yet")
        << ChineseLine(450'000) << QStringLiteral("DejaVu Sans Mono") << 17 << 7 << true << false;
    // A proportional font that kerns: only this thread measures it.
    QTest::newRow("kerned") << Repeated("AVATAWAYTOVALUE", 300'000) << kerned << 12 << 5 << true << false;
    QTest::newRow("kerned words") << words << kerned << 12 << 7 << true << false;
    // Tabs take their width from where they start, here and there and either side of the seams.
    QByteArray tabs = words;
    for (qsizetype at = 1'234; at < tabs.size(); at += 7'919)
        tabs[at] = '\t';
    for (int k = 1; k < 5; ++k) {
        const qsizetype seam = tabs.size() * k / 5;
        tabs[seam - 1] = '\t';
        tabs[seam] = '\t';
        tabs[seam + 2] = '\t';
    }
    QTest::newRow("tabs") << tabs << QString() << 0 << 5 << true << false;
    QTest::newRow("tabs, kerned") << tabs << kerned << 12 << 5 << true << false;
    // A tab every few words, the x of each from all before it, also where a piece of a long run ends in one.
    QByteArray manyTabs = words;
    for (qsizetype at = 17; at < manyTabs.size(); at += 37 + at % 211)
        manyTabs[at] = '\t';
    QTest::newRow("many tabs") << manyTabs << QString() << 0 << 7 << true << false;
    // In place of ASCII bytes only, so that the text stays UTF-8.
    QByteArray controls = JsonLine(300'000);
    const auto control = [&controls](qsizetype at, char c) {
        while (static_cast<unsigned char>(controls[at]) >= 0x80)
            ++at;
        controls[at] = c;
    };
    for (qsizetype at = 999; at < controls.size() - 8; at += 4'099)
        control(at, char(1 + at % 8));
    control(controls.size() / 4, '\x1b');
    QTest::newRow("control characters") << controls << QString() << 0 << 4 << true << false;
    // Characters of several bytes across a seam: the walk after it starts at the next character.
    QByteArray severalBytes = AsciiLine(300'000, 13);
    severalBytes.replace(300'000 / 4 - 1, 3, "€");
    severalBytes.replace(300'000 / 2 - 2, 4, "\xF0\x9F\x98\x80"); // beyond the BMP: laid out by Qt
    severalBytes.replace(300'000 * 3 / 4 - 1, 2, "ä");
    QTest::newRow("characters of several bytes at seams") << severalBytes << QString() << 0 << 4 << true << false;
    // Walks that never meet: in text of one short period repeated each is cut at its own phase.
    // Each of its walks is at another phase of the period and meets none of the others; the line's own
    // walk repeats its cycle of segments instead, up to near the end of the repetition.
    QTest::newRow("one period repeated") << Repeated("ab, ", 300'000) << QString() << 0 << 6 << true << true;
    QTest::newRow("period of 1") << Repeated(",", 300'000) << QString() << 0 << 6 << true << true;
    QTest::newRow("period of 2") << Repeated("0,", 300'000) << QString() << 0 << 6 << true << true;
    QTest::newRow("period of 7") << Repeated("ab, cd ", 300'000) << QString() << 0 << 5 << true << true;
    QTest::newRow("period of 64") << Repeated(AsciiLine(63, 5) + ' ', 300'000) << QString() << 0 << 5 << true << true;
    // Mostly cut at grid points, which are the same for every walk: they meet.
    QTest::newRow("period of 128, cut at grid points")
        << Repeated(QByteArray(127, 'x') + ',', 300'000) << QString() << 0 << 5 << true << false;
    QTest::newRow("period with several bytes")
        << Repeated("Grüße, „€“ ", 300'000) << QString() << 0 << 5 << true << true;
    QTest::newRow("period in a kerned font") << Repeated("AV, TA ", 300'000) << kerned << 12 << 5 << true << true;
    // Starting and ending inside ranges, then at the seams (a quarter and three quarters in).
    QTest::newRow("repeated inside ranges") << AsciiLine(90'123, 14) + Repeated("abc ", 250'001) + AsciiLine(70'001, 15)
                                            << QString() << 0 << 6 << true << true;
    QTest::newRow("repeated from seam to seam")
        << AsciiLine(100'000, 16) + Repeated("0,", 200'000) + AsciiLine(100'000, 17) << QString() << 0 << 4 << true
        << true;
    QTest::newRow("repeated, then words")
        << Repeated("abc ", 300'000) + AsciiLine(100'000, 18) << QString() << 0 << 6 << true << true;
    QTest::newRow("repeated briefly") << AsciiLine(150'000, 19) + Repeated("abc ", 9'000) + AsciiLine(150'000, 20)
                                      << QString() << 0 << 6 << true << false;
    QTest::newRow("just long enough") << AsciiLine(262'144, 3) << QString() << 0 << 8 << true << false;
    QTest::newRow("just too short") << AsciiLine(262'143, 3) << QString() << 0 << 8 << false << false;
    QTest::newRow("in one walk") << words << QString() << 0 << 1 << false << false;
}

// A whole layout made in pieces on several threads places every character and starts every segment
// as one walk over the line does, to the bit, whatever the threads knew of the font before.
void tst_longlines::laidOutInPiecesAsInOneWalk()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, family);
    QFETCH(int, points);
    QFETCH(int, pieces);
    QFETCH(bool, inPieces);
    QFETCH(bool, cycles);
    auto form = ShownForm();
    platform::TMemo &memo = *form->Memo1;
    if (points > 0) {
        const QString missing = Installed(family);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        memo.SetFont(family, points, false);
    }
    memo.SetText(line);
    const auto laidOut = [&memo](int most) {
        Send(memo, Scintilla::SCI_SETLAYOUTPIECES, static_cast<unsigned long>(most));
        return Layout(memo);
    };
    const long long before = Scintilla::layoutCounts.laidOutInPieces;
    const long long cyclesBefore = Scintilla::layoutCounts.cyclesRepeated;
    const LineLayout first = laidOut(pieces);
    QCOMPARE(Scintilla::layoutCounts.laidOutInPieces, before + (inPieces ? 1 : 0));
    QCOMPARE(Scintilla::layoutCounts.cyclesRepeated > cyclesBefore, cycles);
    const LineLayout oneWalk = laidOut(1);
    QCOMPARE(Scintilla::layoutCounts.laidOutInPieces, before + (inPieces ? 1 : 0));
    QCOMPARE(oneWalk.positions.size(), line.size() + 1);
    QString wrong = LayoutDifference(first, oneWalk);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    // Again, now that one walk measured all of it.
    const LineLayout again = laidOut(pieces);
    QCOMPARE(Scintilla::layoutCounts.laidOutInPieces, before + (inPieces ? 2 : 0));
    wrong = LayoutDifference(again, oneWalk);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void tst_longlines::positionsExactToTheFarEnd_data()
{
    QTest::addColumn<qsizetype>("at"); // where a character is typed after the first layout
    QTest::addColumn<QByteArray>("typed");
    QTest::newRow("laid out whole") << qsizetype(-1) << QByteArray();
    QTest::newRow("after one typed at the start") << qsizetype(3) << QByteArray("x");
    QTest::newRow("after some deleted at the start") << qsizetype(0) << QByteArray();
    QTest::newRow("after a paste in the middle") << qsizetype(5'000'000) << AsciiLine(3'000, 8);
}

// Each character of a line of one-column characters starts at its column times the font's advance, to
// the bit, at 10 MB (80 million pixels) as at the start, also where the layout's positions were moved.
void tst_longlines::positionsExactToTheFarEnd()
{
    QFETCH(qsizetype, at);
    QFETCH(QByteArray, typed);
    auto form = ShownForm();
    platform::TMemo &memo = *form->Memo1;
    memo.SetText(AsciiLine(10'000'000, 9));
    QList<double> positions = Layout(memo).positions;
    if (at >= 0) {
        if (typed.isEmpty())
            Send(memo, B::SCI_DELETERANGE, static_cast<unsigned long>(at), 7);
        else
            Send(memo, B::SCI_INSERTTEXT, static_cast<unsigned long>(at), reinterpret_cast<long>(typed.constData()));
        const long long before = Scintilla::layoutCounts.laidOutAroundChange;
        positions = Layout(memo).positions;
        QCOMPARE(Scintilla::layoutCounts.laidOutAroundChange, before + 1);
    }
    QCOMPARE(positions.size(), qsizetype(Send(memo, B::SCI_GETLENGTH)) + 1);
    const QString wrong = NotEvenlySpaced(positions, Advance(memo), "character");
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

// Tabs a thousand columns wide: a block of them spans millions of pixels, more than a float holds to
// the 64th of a pixel, so the layout keeps doubles, and every tab still ends where its column is.
void tst_longlines::positionsExactWhereAFloatIsNot()
{
    auto form = ShownForm();
    platform::TMemo &memo = *form->Memo1;
    memo.SetText(QByteArray(3000, '\t'));
    Send(memo, B::SCI_SETTABWIDTH, 1000);
    QCOMPARE(Send(memo, B::SCI_GETTABWIDTH), 1000L);
    const QList<double> positions = Layout(memo).positions;
    QCOMPARE(positions.size(), qsizetype(3001));
    // A space is as wide as any character of the font.
    const QString wrong = NotEvenlySpaced(positions, 1000 * Advance(memo), "tab");
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void tst_longlines::representationsOfSeveralBytesDrawn_data()
{
    QTest::addColumn<QByteArray>("character");
    QTest::addColumn<QByteArray>("representation"); // empty: none set
    QTest::addColumn<bool>("drawnAsBlob");
    QTest::newRow("umlaut") << QByteArray("\xC3\xA4") << QByteArray() << false;
    QTest::newRow("C1 control NEL") << QByteArray("\xC2\x85") << QByteArray() << true;
    QTest::newRow("line separator") << QByteArray("\xE2\x80\xA8") << QByteArray() << true;
    QTest::newRow("umlaut given one") << QByteArray("\xC3\xA4") << QByteArray("AE") << true;
}

// Characters of several bytes with a representation are drawn as it (a blob wider than a character),
// others as themselves, beside bytes of one with a representation of their own.
void tst_longlines::representationsOfSeveralBytesDrawn()
{
    QFETCH(QByteArray, character);
    QFETCH(QByteArray, representation);
    QFETCH(bool, drawnAsBlob);
    auto form = ShownForm();
    platform::TMemo &memo = *form->Memo1;
    memo.SetText("a" + character + "b"); // a new text sets the code page, which resets representations
    if (!representation.isEmpty())
        Send(memo, B::SCI_SETREPRESENTATION, reinterpret_cast<unsigned long>(character.constData()),
             reinterpret_cast<long>(representation.constData()));
    const QList<double> positions = Layout(memo).positions;
    QCOMPARE(positions.size(), qsizetype(character.size() + 3));
    const double width = positions[1 + character.size()] - positions[1];
    QVERIFY2((width > 1.5 * Advance(memo)) == drawnAsBlob, qPrintable(QString::number(width)));
    Send(memo, B::SCI_CLEARREPRESENTATION, reinterpret_cast<unsigned long>(character.constData()));
}

KLEINTEXT_TEST_MAIN(tst_longlines)
#include "tst_longlines.moc"
