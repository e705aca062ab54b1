// The editing area's clipboard commands, and the text it hands to and takes from other programs.
#include "platform/editingarea/memo.h"

#include "platform/clipboard/xselection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QStringDecoder>

#include <atomic>
#include <limits>

namespace platform {

namespace {

const QString kPlainText = QStringLiteral("text/plain");
// Qt's X11 clipboard takes UTF8_STRING and STRING as text/plain, but names this target as it is;
// QMimeData::text() reads it first, hasText() of Qt 6.4 does not count it.
const QString kUtf8Text = QStringLiteral("text/plain;charset=utf-8");

const QString kRectangular = QStringLiteral("text/x-qscintilla-rectangular"); // QScintilla's mark of the shape
const QString kRectangularWindows = QStringLiteral("MSDEVColumnSelect");

std::atomic<quint64> bytePastes{0};
std::atomic<quint64> filledPastes{0};
std::atomic<quint64> xSelectionPastes{0};
std::atomic<quint64> directCopies{0};
std::atomic<quint64> sharedCopies{0};

// Latin-1 bytes (X's STRING) as UTF-8, as QString::fromLatin1(...).toUtf8() makes them.
QByteArray Latin1AsUtf8(QByteArrayView latin1)
{
    qsizetype high = 0;
    for (const char c : latin1)
        high += static_cast<unsigned char>(c) >> 7;
    QByteArray utf8(latin1.size() + high, Qt::Uninitialized);
    char *out = utf8.data();
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            *out++ = c;
        } else {
            *out++ = char(0xC0 | byte >> 6);
            *out++ = char(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

// The clipboard's or the selection's text as another program offers it on the X server, for the
// data Qt gives of it (never while this process owns it). As Qt's X11 clipboard makes its text:
// STRING is Latin-1 and, but under text/plain;charset=utf-8, one NUL at the end is dropped.
std::optional<QByteArray> OtherProgramsText(const QMimeData &source)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    QClipboard *clipboard = QGuiApplication::clipboard();
    std::optional<XSelectionText> text;
    if (&source == clipboard->mimeData(QClipboard::Clipboard) && !clipboard->ownsClipboard())
        text = ReadXSelection(false);
    else if (&source == clipboard->mimeData(QClipboard::Selection) && !clipboard->ownsSelection())
        text = ReadXSelection(true);
    if (!text)
        return std::nullopt;
    xSelectionPastes.fetch_add(1);
    if (text->target != XSelectionText::Target::Utf8Charset && text->bytes.endsWith('\0'))
        text->bytes.chop(1);
    if (text->target == XSelectionText::Target::Latin1String)
        return Latin1AsUtf8(text->bytes);
    return std::move(text->bytes);
}

// A copy's text, kept as the UTF-8 bytes other programs get (line breaks LF), under text/plain and
// text/plain;charset=utf-8: Qt's X11 clipboard offers text/plain as UTF8_STRING, STRING and TEXT but
// that name only where the data lists it. Asked for a string, as this program's own paste of old
// did, it is decoded with a leading U+FEFF kept, a character of the text (QString::fromUtf8 drops it).
class TextMimeData : public QMimeData {
public:
    explicit TextMimeData(QByteArray utf8) : bytes(std::move(utf8)) {}
    const QByteArray &Bytes() const { return bytes; }

    bool hasFormat(const QString &format) const override
    {
        return format == kPlainText || format == kUtf8Text || QMimeData::hasFormat(format);
    }
    QStringList formats() const override
    {
        QStringList list = QMimeData::formats();
        list.prepend(kUtf8Text);
        list.prepend(kPlainText);
        return list;
    }

protected:
    QVariant retrieveData(const QString &format, QMetaType type) const override
    {
        if (format != kPlainText && format != kUtf8Text)
            return QMimeData::retrieveData(format, type);
        if (type.id() == QMetaType::QString)
            return QString(QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom).decode(bytes));
        return bytes;
    }

private:
    QByteArray bytes;
};

} // namespace

quint64 BytePastes() { return bytePastes.load(); }
quint64 FilledPastes() { return filledPastes.load(); }
quint64 XSelectionPastes() { return xSelectionPastes.load(); }
quint64 DirectCopies() { return directCopies.load(); }
quint64 SharedCopies() { return sharedCopies.load(); }

// The text a paste or a drop inserts, before FixInsertion's rules: the clipboard's text() in UTF-8 (what
// QScintilla takes). The bytes are taken as they are where they are that text: this program's own
// copy, another program's X selection read as it offers it (OtherProgramsText), or UTF-8 under
// text/plain;charset=utf-8 or text/plain (for the X server Qt gives UTF8_STRING, STRING and TEXT through
// UTF-16 already; the other names as the owner's bytes) without a leading byte-order mark, which
// text() drops. Anything else goes through text() as before.
QByteArray TMemo::PastedText(const QMimeData &source, bool &rectangular) const
{
    rectangular = source.hasFormat(kRectangularWindows) || source.hasFormat(kRectangular);
    QByteArray bytes;
    bool asText = false;
    if (const auto *own = dynamic_cast<const TextMimeData *>(&source)) {
        bytes = own->Bytes();
        asText = IsValidUtf8OnEveryCore(bytes);
    } else {
        if (std::optional<QByteArray> offered = OtherProgramsText(source))
            bytes = std::move(*offered);
        else
            bytes = source.hasFormat(kUtf8Text) ? source.data(kUtf8Text) : source.data(kPlainText);
        asText = !bytes.isEmpty() && !bytes.startsWith("\xef\xbb\xbf") && IsValidUtf8OnEveryCore(bytes);
    }
    if (asText)
        bytePastes.fetch_add(1);
    else
        bytes = source.text().toUtf8();
    return bytes;
}

// A paste over one stream selection writes its text straight into the document, where Scintilla
// takes the line starts found while it was written instead of looking for them again. The room is
// remembered so that the insertion's notice tells which way it went (see FilledPastes).
QsciScintillaBase::FilledText TMemo::filledFromMimeData(const QMimeData *source) const
{
    if (pendingPaste.source != source || pendingPaste.rectangular || !pendingPaste.insertion
        || pendingPaste.insertion->Length() > std::numeric_limits<int>::max())
        return {};
    auto insertion = std::make_shared<const Insertion>(std::move(*std::exchange(pendingPaste, {}).insertion));
    return {insertion->Length(), [this, insertion](char *room) {
                filledRoom = room;
                return insertion->Write(room);
            }};
}

// Scintilla's own insertion of the bytes written elsewhere tells their place too, but they are not
// the document's.
void TMemo::NoteInsertion(const char *text, qsizetype position, qsizetype length)
{
    if (text && text == std::exchange(filledRoom, nullptr) && text == RangePointer(position, length))
        filledPastes.fetch_add(1);
}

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

// A copy of one stream selection hands on the document's own bytes (QScintilla's mimeStreamSelection).
// The text offered for the same range of the same text, while a clipboard or the selection still
// holds it, is shared: on the X server a selection goes to PRIMARY as it is made, and Ctrl+C then
// offers the same bytes on CLIPBOARD.
QMimeData *TMemo::toMimeData(const QByteArray &text, bool rectangular) const
{
    // Its bytes are not the QByteArray's own (a copy's would be); only then is the document asked,
    // which could move its gap otherwise.
    const qsizetype start = SendScintilla(SCI_GETSELECTIONSTART);
    const bool fromDocument = !rectangular && !text.isEmpty() && !text.isDetached()
                              && text.constData() == RangePointer(start, text.size());
    if (fromDocument) {
        directCopies.fetch_add(1);
        if (offeredCopy.mime && offeredCopy.version == textVersion && offeredCopy.position == start
            && offeredCopy.length == text.size()) {
            sharedCopies.fetch_add(1);
            return new TextMimeData(static_cast<const TextMimeData *>(offeredCopy.mime.data())->Bytes());
        }
    }
    auto *mime = new TextMimeData(WithLfBreaks(text)); // other programs here expect LF
    if (rectangular)
        mime->setData(kRectangular, {});
    if (fromDocument)
        offeredCopy = {mime, textVersion, start, text.size()};
    return mime;
}

} // namespace platform
