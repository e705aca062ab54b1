// The editing area's accessible text against Qt's own plain text field holding the same characters:
// attribute runs, the text at an offset by character, word, sentence, line and paragraph, selections
// and where characters are on the screen, in UTF-8 and Windows-1252, small texts and huge ones.
#include "platform/editingarea/memo.h"
#include "platform/files/codepage.h"
#include "testsupport.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

using platform::CodePage;

// A text as the editing area shows it, its line ends CR LF. A plain Qt field makes one separator of
// each CR LF, so its offsets after a line end are one less per line; both count characters.
struct Text {
    QString shown;
    std::vector<qsizetype> breaks; // our offset of each CR LF's CR
    std::vector<qsizetype> fieldBreaks; // the field's offset of the separator it makes of it

    explicit Text(const QString &characters) : shown(characters)
    {
        for (qsizetype at = shown.indexOf(u'\r'); at >= 0; at = shown.indexOf(u'\r', at + 2)) {
            fieldBreaks.push_back(at - qsizetype(breaks.size()));
            breaks.push_back(at);
        }
    }
    // Each CR LF as LF, which the field makes its separator of (QString::replace takes seconds here).
    QString FieldText() const
    {
        QString field;
        field.reserve(shown.size());
        qsizetype from = 0;
        for (const qsizetype cr : breaks) {
            field.append(QStringView(shown).sliced(from, cr - from));
            from = cr + 1;
        }
        return field.append(QStringView(shown).sliced(from));
    }
    // Our offset to the field's: a CR LF's CR and LF are both its separator.
    qsizetype Field(qsizetype ours) const
    {
        return ours - (std::lower_bound(breaks.begin(), breaks.end(), ours) - breaks.begin());
    }
    // The field's offset (or range end) to ours: just after its separator is just after the CR LF.
    qsizetype Ours(qsizetype field) const
    {
        return field + (std::lower_bound(fieldBreaks.begin(), fieldBreaks.end(), field) - fieldBreaks.begin());
    }
    bool IsSeparator(qsizetype field) const
    {
        return std::binary_search(fieldBreaks.begin(), fieldBreaks.end(), field);
    }
    bool IsLf(qsizetype ours) const { return ours > 0 && ours < shown.size() && shown[ours] == u'\n'; }
};

QByteArray Encoded(const QString &text, CodePage page)
{
    const QByteArray utf8 = text.toUtf8();
    if (page == CodePage::Utf8)
        return utf8;
    QByteArray bytes;
    platform::EncodeWindows1252(utf8, bytes);
    return bytes;
}

// Words of German text with umlauts, the euro sign, quotation marks and sentence ends, none beyond
// what Windows-1252 holds, in an irregular order from a seed.
QString Words(qsizetype characters, quint32 seed, int perLine)
{
    const char *const words[] = {"Grüße", "aus", "Köln.", "Öl", "über", "€", "„zitiert“", "x!", "Ende?", "Maß"};
    QString text;
    text.reserve(characters + 100);
    int onLine = 0;
    while (text.size() < characters) {
        seed = seed * 1103515245u + 12345u;
        text += QString::fromUtf8(words[(seed >> 16) % std::size(words)]);
        text += perLine && ++onLine % perLine == 0 ? QStringLiteral("\r\n") : QStringLiteral(" ");
    }
    return text;
}

const QString &Fixture(const QString &name)
{
    static std::map<QString, QString> made;
    auto found = made.find(name);
    if (found != made.end())
        return found->second;
    QString text;
    if (name == QLatin1String("two lines"))
        text = QStringLiteral("Grüße € „Köln“ äöü\r\nZweite Zeile mit Öl");
    else if (name == QLatin1String("sentences"))
        text = QStringLiteral("Erster Satz. Zweiter Satz! Dritter?\r\n\r\n„Zitat.“ Noch einer. Ende\r\n");
    else if (name == QLatin1String("10 MB line"))
        text = Words(10'000'000, 1, 0);
    else if (name == QLatin1String("100 MB file"))
        text = Words(100'000'000, 2, 12);
    return made.emplace(name, text).first->second;
}

// The editing area and the field side by side, with the same text and font, neither wrapping lines.
struct SideBySide {
    QWidget window;
    platform::TMemo *memo = new platform::TMemo;
    QTextEdit *field = nullptr;
    QPlainTextEdit *plainField = nullptr;

    SideBySide(const Text &text, CodePage page, bool rich)
    {
        auto *layout = new QHBoxLayout(&window);
        layout->addWidget(memo);
        memo->SetFont(QStringLiteral("Courier New"), 12, true);
        QFont font(QStringLiteral("Courier New"), 12);
        font.setBold(true);
        // QPlainTextEdit's offsetAtPoint answers -1 everywhere (Qt 6.4), so where characters are is
        // compared with a QTextEdit holding plain text.
        QWidget *other;
        if (rich) {
            field = new QTextEdit;
            field->setLineWrapMode(QTextEdit::NoWrap);
            field->setFont(font);
            field->setPlainText(text.FieldText());
            other = field;
        } else {
            plainField = new QPlainTextEdit;
            plainField->setLineWrapMode(QPlainTextEdit::NoWrap);
            plainField->setFont(font);
            plainField->setPlainText(text.FieldText());
            other = plainField;
        }
        layout->addWidget(other);
        memo->SetText(Encoded(text.shown, page));
    }
    QAccessibleTextInterface *Ours() const { return QAccessible::queryAccessibleInterface(memo)->textInterface(); }
    QAccessibleTextInterface *Theirs() const
    {
        QWidget *other = field ? static_cast<QWidget *>(field) : plainField;
        return QAccessible::queryAccessibleInterface(other)->textInterface();
    }
};

// The one pair of widgets of the fixture in use, kept from row to row: the huge texts take seconds
// to fill.
const Text &TextOf(const QString &fixture)
{
    static std::map<QString, Text> texts;
    auto found = texts.find(fixture);
    return found != texts.end() ? found->second : texts.emplace(fixture, Text(Fixture(fixture))).first->second;
}

std::unique_ptr<SideBySide> current; // made and destroyed while the application object lives

SideBySide &Widgets(const QString &fixture, CodePage page)
{
    static QString name;
    static CodePage currentPage;
    if (!current || name != fixture || currentPage != page) {
        current.reset();
        current = std::make_unique<SideBySide>(TextOf(fixture), page, false);
        name = fixture;
        currentPage = page;
    }
    return *current;
}

// The offsets a row looks at: every one of a small text, or the named places of a huge one.
QList<qsizetype> Offsets(const Text &text, const QString &place)
{
    const qsizetype count = text.shown.size();
    QList<qsizetype> offsets;
    if (place == QLatin1String("every offset")) {
        for (qsizetype k = 0; k <= count; ++k)
            offsets << k;
    } else if (place == QLatin1String("start")) {
        offsets << 0 << 1 << 5;
    } else if (place == QLatin1String("middle")) {
        offsets << count / 2 - 1 << count / 2 << count / 2 + 1;
    } else if (place == QLatin1String("a middle line's end")) {
        const qsizetype cr = *std::lower_bound(text.breaks.begin(), text.breaks.end(), count / 2);
        offsets << cr - 1 << cr << cr + 2;
    } else if (place == QLatin1String("end")) {
        offsets << count - 2 << count - 1 << count;
    }
    offsets.removeIf([&](qsizetype k) { return text.IsLf(k); }); // the field has no offset between CR and LF
    return offsets;
}

QString Show(const QString &text)
{
    QString shown = text.size() > 60 ? text.first(25) + QStringLiteral("…(%1)…").arg(text.size()) + text.last(25)
                                     : text;
    return shown.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
}

struct Range {
    qsizetype start, end;
    bool operator==(const Range &) const = default;
};

QByteArray RangeText(const Range &range) { return QStringLiteral("(%1, %2)").arg(range.start).arg(range.end).toUtf8(); }

// For QCOMPARE, which frees what this returns.
char *toString(const Range &range) { return qstrdup(RangeText(range).constData()); }

} // namespace

Q_DECLARE_METATYPE(CodePage)

class tst_textinterface : public QObject {
    Q_OBJECT
private slots:
    void textAtOffset_data();
    void textAtOffset();
    void selections_data();
    void selections();
    void characterExtents_data();
    void characterExtents();
    void extentsFarInside_data();
    void extentsFarInside();
    void cleanupTestCase();
};

void tst_textinterface::textAtOffset_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<CodePage>("page");
    QTest::addColumn<QString>("place");
    const std::pair<const char *, CodePage> pages[] = {{"UTF-8", CodePage::Utf8},
                                                       {"Windows-1252", CodePage::Windows1252}};
    for (const auto &[pageName, page] : pages) {
        for (const char *fixture : {"two lines", "sentences"})
            QTest::addRow("%s, %s", fixture, pageName)
                << QString::fromLatin1(fixture) << page << QStringLiteral("every offset");
        for (const char *place : {"start", "middle", "end"})
            QTest::addRow("10 MB line, %s, %s", pageName, place)
                << QStringLiteral("10 MB line") << page << QString::fromLatin1(place);
        for (const char *place : {"start", "middle", "a middle line's end", "end"})
            QTest::addRow("100 MB file, %s, %s", pageName, place)
                << QStringLiteral("100 MB file") << page << QString::fromLatin1(place);
    }
}

// The field's answer at the same character, its offsets turned into ours, is ours: the run of equal
// attributes (with the same attributes), and the text by each boundary. Where the field's sentence,
// line or paragraph stops at its separator, ours takes the line's CR LF with it (AT-SPI's line runs
// to the next line's start); its character at a separator is our CR LF.
void tst_textinterface::textAtOffset()
{
    QFETCH(QString, fixture);
    QFETCH(CodePage, page);
    QFETCH(QString, place);
    const Text &text = TextOf(fixture);
    SideBySide &widgets = Widgets(fixture, page);
    QCOMPARE(widgets.memo->DisplayCodePage(), page);
    QAccessibleTextInterface *ours = widgets.Ours(), *theirs = widgets.Theirs();
    QCOMPARE(ours->characterCount(), text.shown.size());
    QCOMPARE(theirs->characterCount(), text.shown.size() - qsizetype(text.breaks.size()));

    for (const qsizetype k : Offsets(text, place)) {
        const int field = int(text.Field(k));
        const QByteArray where = QStringLiteral("offset %1 (the field's %2)").arg(k).arg(field).toUtf8();
        int start = -2, end = -2, theirStart = -2, theirEnd = -2;

        const QString attributes = ours->attributes(int(k), &start, &end);
        const QString theirAttributes = theirs->attributes(field, &theirStart, &theirEnd);
        QVERIFY2(attributes == theirAttributes, where + ": " + attributes.toUtf8() + " / " + theirAttributes.toUtf8());
        QVERIFY2(theirStart >= 0, where);
        QVERIFY2((Range{start, end} == Range{text.Ours(theirStart), text.Ours(theirEnd)}),
                 where + ": attribute run " + RangeText(Range{start, end}) + ", the field's "
                     + RangeText(Range{theirStart, theirEnd}));

        for (const auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
                                    QAccessible::LineBoundary, QAccessible::ParagraphBoundary}) {
            const QString got = ours->textAtOffset(int(k), boundary, &start, &end);
            const QString theirs_ = theirs->textAtOffset(field, boundary, &theirStart, &theirEnd);
            Range expected{text.Ours(theirStart), text.Ours(theirEnd)};
            const bool wholeLine = boundary == QAccessible::SentenceBoundary || boundary == QAccessible::LineBoundary
                                   || boundary == QAccessible::ParagraphBoundary;
            if (wholeLine && text.IsSeparator(theirEnd))
                expected.end = text.Ours(theirEnd + 1);
            const QByteArray what = where + QByteArray(" by boundary ") + QByteArray::number(int(boundary));
            QVERIFY2((Range{start, end} == expected),
                     what + ": " + RangeText(Range{start, end}) + " \"" + Show(got).toUtf8() + "\", the field's "
                         + RangeText(Range{theirStart, theirEnd}) + " \"" + Show(theirs_).toUtf8() + "\"");
            QVERIFY2(got == text.shown.mid(start, end - start), what + ": \"" + Show(got).toUtf8() + '"');
        }
    }
}

void tst_textinterface::selections_data()
{
    QTest::addColumn<CodePage>("page");
    QTest::addColumn<int>("anchor"); // our offsets
    QTest::addColumn<int>("caret");
    QTest::newRow("forward in a line") << CodePage::Utf8 << 2 << 6;
    QTest::newRow("backward in a line") << CodePage::Utf8 << 17 << 8;
    QTest::newRow("over the line end") << CodePage::Windows1252 << 15 << 24;
    QTest::newRow("the whole text") << CodePage::Windows1252 << 0 << 39;
    QTest::newRow("empty, at the text's end") << CodePage::Utf8 << 39 << 39;
}

// Setting, reading and removing the one selection, in ours and in the field alike; a second
// selection index changes nothing in either.
void tst_textinterface::selections()
{
    QFETCH(CodePage, page);
    QFETCH(int, anchor);
    QFETCH(int, caret);
    const Text text(Fixture(QStringLiteral("two lines")));
    SideBySide widgets(text, page, false);
    QCOMPARE(widgets.memo->DisplayCodePage(), page);
    QAccessibleTextInterface *ours = widgets.Ours(), *theirs = widgets.Theirs();
    const auto field = [&](int k) { return int(text.Field(k)); };
    const auto selectionOf = [](QAccessibleTextInterface *side) {
        int start = -2, end = -2;
        side->selection(0, &start, &end);
        return Range{start, end};
    };
    const auto fromField = [&](Range range) { return Range{text.Ours(range.start), text.Ours(range.end)}; };

    ours->setSelection(0, anchor, caret);
    theirs->setSelection(0, field(anchor), field(caret));
    QCOMPARE(ours->selectionCount(), theirs->selectionCount());
    QCOMPARE(ours->selectionCount(), anchor == caret ? 0 : 1);
    if (anchor != caret)
        QCOMPARE(selectionOf(ours), fromField(selectionOf(theirs)));
    QCOMPARE(ours->cursorPosition(), text.Ours(theirs->cursorPosition()));
    QCOMPARE(ours->cursorPosition(), caret);

    ours->setSelection(1, 0, 3);
    theirs->setSelection(1, 0, 3);
    ours->removeSelection(1);
    theirs->removeSelection(1);
    QCOMPARE(ours->selectionCount(), theirs->selectionCount());
    if (anchor != caret)
        QCOMPARE(selectionOf(ours), fromField(selectionOf(theirs)));

    ours->removeSelection(0);
    theirs->removeSelection(0);
    QCOMPARE(ours->selectionCount(), 0);
    QCOMPARE(theirs->selectionCount(), 0);
    QCOMPARE(ours->cursorPosition(), caret);
    QCOMPARE(ours->cursorPosition(), text.Ours(theirs->cursorPosition()));

    ours->addSelection(1, 4);
    theirs->addSelection(field(1), field(4));
    QCOMPARE(selectionOf(ours), fromField(selectionOf(theirs)));
}

void tst_textinterface::characterExtents_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<CodePage>("page");
    QTest::newRow("two lines, UTF-8") << QStringLiteral("two lines") << CodePage::Utf8;
    QTest::newRow("two lines, Windows-1252") << QStringLiteral("two lines") << CodePage::Windows1252;
    QTest::newRow("sentences, UTF-8") << QStringLiteral("sentences") << CodePage::Utf8;
}

// Shown in the same font, each character is as wide as the field's and as far from its line's start,
// in the same row for the same line; the point in its middle is its offset in both.
void tst_textinterface::characterExtents()
{
    QFETCH(QString, fixture);
    QFETCH(CodePage, page);
    const Text text(Fixture(fixture));
    SideBySide widgets(text, page, true);
    QCOMPARE(widgets.memo->DisplayCodePage(), page);
    widgets.window.resize(1200, 400);
    widgets.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widgets.window));
    QAccessibleTextInterface *ours = widgets.Ours(), *theirs = widgets.Theirs();

    QRect ourLineStart, theirLineStart;
    for (qsizetype k = 0; k < text.shown.size(); ++k) {
        if (text.IsLf(k))
            continue;
        const int field = int(text.Field(k));
        const QRect mine = ours->characterRect(int(k)), reference = theirs->characterRect(field);
        const QByteArray where = QStringLiteral("offset %1 '%2'").arg(k).arg(Show(text.shown.mid(k, 1))).toUtf8();
        if (k == 0 || text.IsLf(k - 1)) {
            ourLineStart = mine;
            theirLineStart = reference;
        }
        QVERIFY2(mine.x() - ourLineStart.x() == reference.x() - theirLineStart.x(),
                 where + ": " + QByteArray::number(mine.x() - ourLineStart.x())
                     + " px from the line's start, the field's "
                     + QByteArray::number(reference.x() - theirLineStart.x()));
        QVERIFY2(mine.y() == ourLineStart.y(), where);
        if (text.IsSeparator(field)) { // the field's line end has no width; ours is a caret's place
            QVERIFY2(mine.width() >= 1, where);
            continue;
        }
        // The field's width is the font's advance rounded; ours runs to where the next character
        // starts, so neighbours touch (9.6 pixels a character here: 9 or 10).
        QVERIFY2(std::abs(mine.width() - reference.width()) <= 1, where + ": " + QByteArray::number(mine.width())
                                                                      + " px wide, the field's "
                                                                      + QByteArray::number(reference.width()));
        QVERIFY2(mine.right() + 1 == ours->characterRect(int(text.Ours(field + 1))).x() || text.IsSeparator(field + 1)
                     || field + 1 == theirs->characterCount(),
                 where + ": does not end where the next character starts");
        QVERIFY2(theirs->offsetAtPoint(reference.center()) == field, where);
        QVERIFY2(ours->offsetAtPoint(mine.center()) == k, where + ": the point in its middle is offset "
                                                              + QByteArray::number(ours->offsetAtPoint(mine.center())));
    }
}

void tst_textinterface::extentsFarInside_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<CodePage>("page");
    QTest::addColumn<QString>("place");
    // The text rows end with the 100 MB file in Windows-1252, which is kept for the first of these.
    for (const char *place : {"middle", "end"})
        QTest::addRow("100 MB file, Windows-1252, %s", place)
            << QStringLiteral("100 MB file") << CodePage::Windows1252 << QString::fromLatin1(place);
    for (const char *place : {"middle", "end"})
        QTest::addRow("10 MB line, UTF-8, %s", place)
            << QStringLiteral("10 MB line") << CodePage::Utf8 << QString::fromLatin1(place);
}

// Far inside a huge text the field cannot be compared with (Qt's layout overflows past 33 million
// pixels of a line): a character scrolled into view lies inside the editing area, and the point in
// its middle is its offset.
void tst_textinterface::extentsFarInside()
{
    QFETCH(QString, fixture);
    QFETCH(CodePage, page);
    QFETCH(QString, place);
    const Text &text = TextOf(fixture);
    SideBySide &widgets = Widgets(fixture, page);
    QCOMPARE(widgets.memo->DisplayCodePage(), page);
    widgets.plainField->hide(); // laying out a 10 MB line takes Qt's field seconds
    widgets.window.resize(1200, 400);
    widgets.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widgets.window));
    QAccessibleTextInterface *ours = widgets.Ours();
    const QRect area(widgets.memo->viewport()->mapToGlobal(QPoint(0, 0)), widgets.memo->viewport()->size());
    for (const qsizetype k : Offsets(text, place)) {
        if (k == text.shown.size())
            continue;
        ours->scrollToSubstring(int(k), int(k) + 1);
        const QRect mine = ours->characterRect(int(k));
        const QByteArray where = QStringLiteral("offset %1").arg(k).toUtf8();
        QVERIFY2(area.contains(mine.center()), where);
        QVERIFY2(ours->offsetAtPoint(mine.center()) == k, where);
    }
}

void tst_textinterface::cleanupTestCase() { current.reset(); }

KLEINTEXT_TEST_MAIN(tst_textinterface)
#include "tst_textinterface.moc"
