// The editing area's clipboard commands, and the text it hands to and takes from other programs.
#include "platform/editingarea/memo.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QStringDecoder>

namespace platform {

namespace {

const QString kPlainText = QStringLiteral("text/plain");
// Qt's X11 clipboard takes UTF8_STRING and STRING as text/plain, but names this target as it is;
// QMimeData::text() reads it first, hasText() of Qt 6.4 does not count it.
const QString kUtf8Text = QStringLiteral("text/plain;charset=utf-8");

// The text also under text/plain;charset=utf-8: Qt's X11 clipboard offers text/plain as UTF8_STRING,
// STRING and TEXT but that name only where the data lists it. Read in this program it is the same
// string, so a leading U+FEFF stays (bytes would lose it).
class TextMimeData : public QMimeData {
public:
    QStringList formats() const override
    {
        QStringList list = QMimeData::formats();
        if (list.contains(kPlainText))
            list.append(kUtf8Text);
        return list;
    }

protected:
    QVariant retrieveData(const QString &format, QMetaType type) const override
    {
        return QMimeData::retrieveData(format == kUtf8Text ? kPlainText : format, type);
    }
};

} // namespace

void TMemo::CutToClipboard() { RunEditCommand(SCI_CUT); }

void TMemo::CopyToClipboard() { SendScintilla(SCI_COPY); }

void TMemo::PasteFromClipboard()
{
    RunEditCommand(SCI_PASTE);
    if (std::exchange(refused, false))
        OverCapacity();
}

void TMemo::RunEditCommand(unsigned int command)
{
    BeginEdit(EditKind::Other);
    SendScintilla(command);
    RaisePendingChange();
}

bool TMemo::ClipboardHoldsText()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    return mime && HoldsText(*mime) && !mime->text().isEmpty();
}

// Under either name, as Qt's own edit fields take text; QScintilla asks for text/plain alone. A list of
// links alone is not text here, as before.
bool TMemo::HoldsText(const QMimeData &mime) { return mime.hasFormat(kPlainText) || mime.hasFormat(kUtf8Text); }

// Qt makes the second of two quick clicks a double click, which QScintilla takes from the left button
// alone: a middle-button paste right after another pasted nothing. Qt's edit fields paste on each.
void TMemo::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::MiddleButton)
        QsciScintillaBase::mousePressEvent(e);
    else
        QsciScintillaBase::mouseDoubleClickEvent(e);
}

QMimeData *TMemo::toMimeData(const QByteArray &text, bool rectangular) const
{
    QByteArray lf = text;
    lf.replace("\r\n", "\n"); // other programs here expect LF
    auto *mime = new TextMimeData;
    // QString::fromUtf8 drops a byte-order mark at the start, but here it is a character of the text.
    mime->setText(QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom).decode(lf));
    if (rectangular)
        mime->setData(QStringLiteral("text/x-qscintilla-rectangular"), {}); // QScintilla's mark of the shape
    return mime;
}

} // namespace platform
