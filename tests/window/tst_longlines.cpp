// Lines of megabytes in the editing area: clicks and caret moves land on the right character at the
// far end of a line.
#include "testsupport.h"
#include "windowtest.h"

#include <QFontMetricsF>
#include <memory>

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

// The width of one character of the editing area's fixed-pitch font, as Qt measures it.
double Advance(const platform::TMemo &memo)
{
    char family[64] = {};
    memo.SendScintilla(B::SCI_STYLEGETFONT, static_cast<unsigned long>(B::STYLE_DEFAULT), static_cast<void *>(family));
    QFont font(QString::fromUtf8(family));
    font.setPointSize(int(Send(memo, B::SCI_STYLEGETSIZE, B::STYLE_DEFAULT)));
    font.setWeight(Send(memo, B::SCI_STYLEGETBOLD, B::STYLE_DEFAULT) ? QFont::Bold : QFont::Normal);
    return QFontMetricsF(font, memo.viewport()).horizontalAdvance(QLatin1Char('x'));
}

// Where a column of a line starts in the editing area's coordinates, from the font alone.
double ColumnX(const platform::TMemo &memo, long column)
{
    return double(Send(memo, B::SCI_GETMARGINLEFT)) + double(column) * Advance(memo) - double(Send(memo, B::SCI_GETXOFFSET));
}

} // namespace

class tst_longlines : public QObject {
    Q_OBJECT
private slots:
    void clickAndCaretMoveAtTheFarEnd_data();
    void clickAndCaretMoveAtTheFarEnd();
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

KLEINTEXT_TEST_MAIN(tst_longlines)
#include "tst_longlines.moc"
