// The editing area over QScintilla: documents filled off-screen, change events raised by ourselves, and
// only the keys of a plain edit control. What a screen reader is told comes from us (memoaccessible.cpp).
#include "platform/memo.h"

#include "platform/errors.h"
#include "platform/memoaccessible.h"

#include <ILoader.h>
#include <QAccessible>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QStringDecoder>
#include <climits>
#include <cstring>

namespace platform {

namespace {

constexpr int kChunk = 1 << 20;
qsizetype capacity = INT_MAX;

[[noreturn]] void OverCapacity() { throw Error(QStringLiteral("Text überschreitet Memo-Kapazität")); }

// A loader that gives its document back unless it was handed over. Scintilla grows (copies) its
// buffer when an insertion would fill the room left exactly, so a loader for n bytes asks for n + 1.
class Loader {
public:
    Loader(const TMemo &memo, qsizetype sizeHint)
        : loader(reinterpret_cast<ILoader *>(memo.SendScintilla(
              QsciScintillaBase::SCI_CREATELOADER, static_cast<unsigned long>(sizeHint + 1),
              long(QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE))))
    {
        if (!loader)
            OverCapacity();
    }
    ~Loader()
    {
        if (loader)
            loader->Release();
    }
    Loader(const Loader &) = delete;
    Loader &operator=(const Loader &) = delete;

    void Add(QByteArrayView bytes)
    {
        if (!bytes.isEmpty() && loader->AddData(bytes.data(), bytes.size()) != 0)
            OverCapacity(); // out of memory
    }
    void *TakeDocument() { return std::exchange(loader, nullptr)->ConvertToDocument(); }

private:
    ILoader *loader;
};

// The keys of a plain multi-line edit control and the Scintilla command each runs.
struct KeyBinding {
    int key;
    int modifiers;
    int command;
};
using B = QsciScintillaBase;
constexpr int kShift = B::SCMOD_SHIFT, kCtrl = B::SCMOD_CTRL;
const KeyBinding kKeys[] = {
    {B::SCK_DOWN, 0, B::SCI_LINEDOWN},           {B::SCK_DOWN, kShift, B::SCI_LINEDOWNEXTEND},
    {B::SCK_UP, 0, B::SCI_LINEUP},               {B::SCK_UP, kShift, B::SCI_LINEUPEXTEND},
    {B::SCK_DOWN, kCtrl, B::SCI_LINESCROLLDOWN}, {B::SCK_UP, kCtrl, B::SCI_LINESCROLLUP},
    {B::SCK_LEFT, 0, B::SCI_CHARLEFT},           {B::SCK_LEFT, kShift, B::SCI_CHARLEFTEXTEND},
    {B::SCK_RIGHT, 0, B::SCI_CHARRIGHT},         {B::SCK_RIGHT, kShift, B::SCI_CHARRIGHTEXTEND},
    {B::SCK_LEFT, kCtrl, B::SCI_WORDLEFT},       {B::SCK_LEFT, kCtrl | kShift, B::SCI_WORDLEFTEXTEND},
    {B::SCK_RIGHT, kCtrl, B::SCI_WORDRIGHT},     {B::SCK_RIGHT, kCtrl | kShift, B::SCI_WORDRIGHTEXTEND},
    {B::SCK_HOME, 0, B::SCI_HOME},               {B::SCK_HOME, kShift, B::SCI_HOMEEXTEND},
    {B::SCK_END, 0, B::SCI_LINEEND},             {B::SCK_END, kShift, B::SCI_LINEENDEXTEND},
    {B::SCK_HOME, kCtrl, B::SCI_DOCUMENTSTART},  {B::SCK_HOME, kCtrl | kShift, B::SCI_DOCUMENTSTARTEXTEND},
    {B::SCK_END, kCtrl, B::SCI_DOCUMENTEND},     {B::SCK_END, kCtrl | kShift, B::SCI_DOCUMENTENDEXTEND},
    {B::SCK_PRIOR, 0, B::SCI_PAGEUP},            {B::SCK_PRIOR, kShift, B::SCI_PAGEUPEXTEND},
    {B::SCK_NEXT, 0, B::SCI_PAGEDOWN},           {B::SCK_NEXT, kShift, B::SCI_PAGEDOWNEXTEND},
    {B::SCK_DELETE, 0, B::SCI_CLEAR},            {B::SCK_BACK, 0, B::SCI_DELETEBACK},
    {B::SCK_BACK, kShift, B::SCI_DELETEBACK},    {B::SCK_RETURN, 0, B::SCI_NEWLINE},
    {B::SCK_RETURN, kShift, B::SCI_NEWLINE},     {B::SCK_ESCAPE, 0, B::SCI_CANCEL},
    {'A', kCtrl, B::SCI_SELECTALL},              {B::SCK_DELETE, kShift, B::SCI_CUT},
    {B::SCK_INSERT, kCtrl, B::SCI_COPY},         {B::SCK_INSERT, kShift, B::SCI_PASTE},
};

int KeyCode(int key, int modifiers) { return key + (modifiers << 16); }

// Scintilla's code for the keys of the table above; letters keep their upper-case code.
int ScintillaKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Down: return B::SCK_DOWN;
    case Qt::Key_Up: return B::SCK_UP;
    case Qt::Key_Left: return B::SCK_LEFT;
    case Qt::Key_Right: return B::SCK_RIGHT;
    case Qt::Key_Home: return B::SCK_HOME;
    case Qt::Key_End: return B::SCK_END;
    case Qt::Key_PageUp: return B::SCK_PRIOR;
    case Qt::Key_PageDown: return B::SCK_NEXT;
    case Qt::Key_Delete: return B::SCK_DELETE;
    case Qt::Key_Insert: return B::SCK_INSERT;
    case Qt::Key_Escape: return B::SCK_ESCAPE;
    case Qt::Key_Backspace: return B::SCK_BACK;
    case Qt::Key_Return:
    case Qt::Key_Enter: return B::SCK_RETURN;
    default: return qtKey < 0x80 ? qtKey : 0;
    }
}

// The smallest insertion that keeps the text's rules: line breaks as CR LF and, in a Windows-1252
// document, only characters that code page can hold.
bool FixInsertion(QByteArrayView text, CodePage page, QByteArray &out)
{
    bool changed = false;
    out.clear();
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) {
            out.append("\r\n", 2);
            changed = true;
        } else if (c == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out.append("\r\n", 2);
            changed = true;
        } else {
            out.append(c);
        }
    }
    if (page == CodePage::Windows1252) {
        QByteArray restricted;
        if (RestrictToWindows1252(out, restricted)) {
            out = restricted;
            changed = true;
        }
    }
    return changed;
}

} // namespace

TMemo::TMemo(QWidget *parent) : QsciScintillaBase(parent)
{
    MemoAccessible::Install();
    ConfigureView();
    ConfigureKeys();
    Loader empty(*this, 0);
    InstallDocument(empty.TakeDocument(), CodePage::Utf8); // without style bytes, as every later one
    connect(this, qOverload<int, int, const char *, int, int, int, int, int, int, int>(&TMemo::SCN_MODIFIED), this,
            [this](int position, int type, const char *, int length, int, int, int, int, int, int) {
                Modification(type, position, length);
            });
    connect(this, &TMemo::SCN_UPDATEUI, this, [this](int updated) {
        if ((updated & (SC_UPDATE_CONTENT | SC_UPDATE_SELECTION)) && ScreenReaderListens()) {
            QAccessibleTextCursorEvent moved(this, int(CharacterFromPosition(SendScintilla(SCI_GETCURRENTPOS))));
            QAccessible::updateAccessibility(&moved);
        }
    });
}

void TMemo::ConfigureView()
{
    for (int margin = 0; margin < 5; ++margin)
        SendScintilla(SCI_SETMARGINWIDTHN, margin, 0L);
    SendScintilla(SCI_SETMARGINLEFT, 0, 2L);
    SendScintilla(SCI_SETWRAPMODE, SC_WRAP_NONE); // long lines scroll sideways: re-wrapping costs per key
    SendScintilla(SCI_SETHSCROLLBAR, 1UL);
    SendScintilla(SCI_SETSCROLLWIDTH, 1UL);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1UL);
    SendScintilla(SCI_SETPASTECONVERTENDINGS, 1UL);
    SendScintilla(SCI_USEPOPUP, 1UL);
    SendScintilla(SCI_SETMODEVENTMASK, SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE); // the only ones we use
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TMemo::SetFont(const QString &family, int points, bool bold)
{
    SendScintilla(SCI_STYLESETFONT, STYLE_DEFAULT, family.toUtf8().constData());
    SendScintilla(SCI_STYLESETSIZE, STYLE_DEFAULT, long(points));
    SendScintilla(SCI_STYLESETBOLD, STYLE_DEFAULT, long(bold));
    SendScintilla(SCI_STYLECLEARALL);
}

void TMemo::ConfigureKeys()
{
    SendScintilla(SCI_CLEARALLCMDKEYS);
    for (const KeyBinding &binding : kKeys) {
        const int code = KeyCode(binding.key, binding.modifiers);
        SendScintilla(SCI_ASSIGNCMDKEY, static_cast<unsigned long>(code), long(binding.command));
        boundKeys.insert(code);
    }
}

// Settings that belong to the document, not the view, so every fresh document needs them again.
void TMemo::InstallDocument(void *document, CodePage page)
{
    SendScintilla(SCI_SETDOCPOINTER, 0, document);
    SendScintilla(SCI_RELEASEDOCUMENT, 0, document);
    codePage = page;
    SendScintilla(SCI_SETCODEPAGE, SC_CP_UTF8);
    SendScintilla(SCI_SETEOLMODE, SC_EOL_CRLF);
    if (characterIndex)
        SendScintilla(SCI_ALLOCATELINECHARACTERINDEX, SC_LINECHARACTERINDEX_UTF32);
}

QByteArray TMemo::Text() const
{
    QByteArray bytes;
    bytes.reserve(DisplayLength());
    ForEachTextChunk([&](QByteArrayView chunk) { bytes.append(chunk); });
    return bytes;
}

void TMemo::SetText(QByteArrayView bytes)
{
    ReplaceText([bytes](const ChunkSink &sink) {
        for (qsizetype at = 0; at < bytes.size(); at += kChunk) {
            if (!sink(bytes.sliced(at, std::min<qsizetype>(kChunk, bytes.size() - at))))
                return;
        }
    });
}

bool TMemo::ReplaceText(const ByteSource &source)
{
    // First pass, building nothing: the code page, the exact length and whether the text stays the
    // same. So the new document is allocated once at its final size (Scintilla grows it by copying
    // otherwise), and an equal text costs no document at all.
    const qsizetype currentLength = DisplayLength();
    Utf8Validator validator;
    bool utf8 = true, equal = true;
    qsizetype utf8Length = 0, windows1252Length = 0, compared = 0;
    qsizetype unsized = 0; // bytes before the first chunk that is not UTF-8, not sized as Windows-1252
    QByteArray current;
    source([&](QByteArrayView chunk) {
        if (utf8 && !validator.Feed(chunk)) {
            utf8 = false;
            unsized = utf8Length;
        }
        utf8Length += chunk.size();
        if (!utf8) // the other length only once it is needed
            windows1252Length += Windows1252DisplaySize(chunk);
        CheckCapacity(utf8Length); // never fewer bytes in the other code page
        if (equal) {
            // The bytes equal the text exactly when they show as it does in its own code page.
            QByteArrayView asCurrent = chunk;
            if (codePage == CodePage::Windows1252) {
                current.resize(0);
                DecodeWindows1252(chunk, current);
                asCurrent = current;
            }
            equal = RangeEquals(compared, asCurrent);
            compared += asCurrent.size();
        }
        return true;
    });
    if (utf8 && !validator.Finish()) {
        utf8 = false; // a sequence cut off by the end: only its last chunk is not UTF-8
        unsized = utf8Length;
    }
    if (equal && compared == currentLength) {
        // Untouched; but plain ASCII shows the same in both code pages, so it takes the one its
        // bytes call for (a new document's " " is UTF-8 even after a Windows-1252 one).
        if (utf8 && codePage == CodePage::Windows1252 && utf8Length == currentLength)
            codePage = CodePage::Utf8;
        return false;
    }
    if (!utf8 && unsized > 0) { // rare: a long UTF-8 start, then a byte that is not
        windows1252Length = 0;
        source([&](QByteArrayView chunk) {
            windows1252Length += Windows1252DisplaySize(chunk);
            return true;
        });
    }

    // Second pass: fill a fresh document. The check stays, should the bytes have changed in between.
    for (const CodePage page : {CodePage::Utf8, CodePage::Windows1252}) {
        if (page == CodePage::Utf8 && !utf8)
            continue;
        const qsizetype length = page == CodePage::Utf8 ? utf8Length : windows1252Length;
        CheckCapacity(length);
        Loader loader(*this, length);
        Utf8Validator check;
        qsizetype filled = 0;
        QByteArray shown;
        source([&](QByteArrayView chunk) {
            if (page == CodePage::Utf8 && !check.Feed(chunk))
                return false;
            QByteArrayView display = chunk;
            if (page == CodePage::Windows1252) {
                shown.resize(0);
                DecodeWindows1252(chunk, shown);
                display = shown;
            }
            filled += display.size();
            CheckCapacity(filled);
            loader.Add(display);
            return true;
        });
        if (page == CodePage::Utf8 && !check.Finish())
            continue;
        InstallDocument(loader.TakeDocument(), page);
        // A screen reader reads a fresh document where the caret is; telling it the whole text
        // would be one message as large as the file.
        textChanges.clear();
        changePending = true;
        RaisePendingChange();
        return true;
    }
    return false; // not reached: every byte string is Windows-1252
}

void TMemo::ForEachTextChunk(const std::function<void(QByteArrayView)> &sink) const
{
    const qsizetype length = DisplayLength();
    QByteArray encoded;
    for (qsizetype at = 0; at < length;) {
        const qsizetype size = std::min<qsizetype>(kChunk, length - at);
        const QByteArrayView display(RangePointer(at, size), size);
        if (codePage == CodePage::Utf8) {
            sink(display);
            at += size;
            continue;
        }
        encoded.resize(0);
        qsizetype used = EncodeWindows1252(display, encoded);
        if (used == 0) { // a character cut off by the end of the text: never produced, but never loop
            encoded.append('?');
            used = size;
        }
        sink(encoded);
        at += used;
    }
}

qsizetype TMemo::DisplayLength() const { return SendScintilla(SCI_GETLENGTH); }

qsizetype TMemo::Capacity() { return capacity; }

void TMemo::SetCapacity(qsizetype bytes) { capacity = bytes; }

void TMemo::CheckCapacity(qsizetype bytes)
{
    if (bytes > capacity)
        OverCapacity();
}

const char *TMemo::RangePointer(qsizetype position, qsizetype length) const
{
    return reinterpret_cast<const char *>(SendScintilla(SCI_GETRANGEPOINTER, static_cast<unsigned long>(position), long(length)));
}

bool TMemo::RangeEquals(qsizetype position, QByteArrayView bytes) const
{
    if (position + bytes.size() > DisplayLength())
        return false;
    return bytes.isEmpty() || std::memcmp(RangePointer(position, bytes.size()), bytes.data(), bytes.size()) == 0;
}

void TMemo::CutToClipboard()
{
    SendScintilla(SCI_CUT);
    RaisePendingChange();
}

void TMemo::CopyToClipboard() { SendScintilla(SCI_COPY); }

void TMemo::PasteFromClipboard()
{
    SendScintilla(SCI_PASTE);
    RaisePendingChange();
}

void TMemo::Modification(int type, qsizetype position, qsizetype length)
{
    if (!(type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE)))
        return;
    changePending = true;
    if (!ScreenReaderListens())
        return;
    // What a screen reader is told: a removal while its text is still there, an insertion once the
    // event that made it is over.
    TextChange change{bool(type & SC_MOD_BEFOREINSERT), position, length, 0, {}};
    if (!change.inserted) {
        change.character = CharacterFromPosition(position);
        change.text = QString::fromUtf8(RangePointer(position, length), length);
    }
    textChanges.push_back(change);
}

bool TMemo::ScreenReaderListens() const { return characterIndex && QAccessible::isActive(); }

void TMemo::TellScreenReader()
{
    for (const TextChange &change : std::exchange(textChanges, {})) {
        if (change.inserted) {
            QAccessibleTextInsertEvent inserted(this, int(CharacterFromPosition(change.position)),
                                                QString::fromUtf8(RangePointer(change.position, change.length), change.length));
            QAccessible::updateAccessibility(&inserted);
        } else {
            QAccessibleTextRemoveEvent removed(this, int(change.character), change.text);
            QAccessible::updateAccessibility(&removed);
        }
    }
}

// Text comes in only by typing, by an input method and from the clipboard or a drop; each is made
// to keep the text's rules before Scintilla inserts it (QScintilla hands no text to an insert check).
QString TMemo::Insertable(const QString &text) const
{
    QByteArray fixed;
    return FixInsertion(text.toUtf8(), codePage, fixed) ? QString::fromUtf8(fixed) : text;
}

void TMemo::keyPressEvent(QKeyEvent *e)
{
    // A Ctrl or Alt combination without an edit command types nothing, as in a plain edit control.
    if (IsForeignCombination(e)) {
        e->ignore();
        return;
    }
    const QString text = Insertable(e->text());
    if (text == e->text()) {
        QsciScintillaBase::keyPressEvent(e);
        return;
    }
    QKeyEvent fixed(e->type(), e->key(), e->modifiers(), e->nativeScanCode(), e->nativeVirtualKey(),
                    e->nativeModifiers(), text, e->isAutoRepeat(), ushort(e->count()));
    QsciScintillaBase::keyPressEvent(&fixed);
    e->setAccepted(fixed.isAccepted());
}

void TMemo::inputMethodEvent(QInputMethodEvent *e)
{
    const QString text = Insertable(e->commitString());
    if (text == e->commitString()) {
        QsciScintillaBase::inputMethodEvent(e);
        return;
    }
    QInputMethodEvent fixed(e->preeditString(), e->attributes());
    fixed.setCommitString(text, e->replacementStart(), e->replacementLength());
    QsciScintillaBase::inputMethodEvent(&fixed);
}

QByteArray TMemo::fromMimeData(const QMimeData *source, bool &rectangular) const
{
    QByteArray fixed;
    const QByteArray text = QsciScintillaBase::fromMimeData(source, rectangular);
    return FixInsertion(text, codePage, fixed) ? fixed : text;
}

void TMemo::RaisePendingChange()
{
    if (!std::exchange(changePending, false))
        return;
    TellScreenReader();
    if (OnChange)
        OnChange();
}

bool TMemo::event(QEvent *e)
{
    // A Ctrl or Alt combination without an edit command belongs to the menu.
    if (e->type() == QEvent::ShortcutOverride && IsForeignCombination(static_cast<QKeyEvent *>(e)))
        return false;
    const bool handled = QsciScintillaBase::event(e);
    RaisePendingChange();
    return handled;
}

bool TMemo::IsForeignCombination(const QKeyEvent *e) const
{
    const Qt::KeyboardModifiers held = e->modifiers();
    if (!(held & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    const int modifiers = (held & Qt::ShiftModifier ? SCMOD_SHIFT : 0) | (held & Qt::ControlModifier ? SCMOD_CTRL : 0)
                          | (held & Qt::AltModifier ? SCMOD_ALT : 0);
    return !boundKeys.contains(KeyCode(ScintillaKey(e->key()), modifiers));
}

bool TMemo::viewportEvent(QEvent *e)
{
    const bool handled = QsciScintillaBase::viewportEvent(e);
    RaisePendingChange(); // drops, middle-button pastes and the context menu's commands
    return handled;
}

// Tab moves the focus, as in any dialog, instead of typing a tab character.
bool TMemo::focusNextPrevChild(bool next) { return QWidget::focusNextPrevChild(next); }

QMimeData *TMemo::toMimeData(const QByteArray &text, bool rectangular) const
{
    QByteArray lf = text;
    lf.replace("\r\n", "\n"); // other programs here expect LF
    QMimeData *mime = QsciScintillaBase::toMimeData(lf, rectangular);
    // QString::fromUtf8 drops a byte-order mark at the start, but here it is a character of the text.
    if (lf.startsWith("\xEF\xBB\xBF"))
        mime->setText(QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom).decode(lf));
    return mime;
}

// The index counts the whole text once and is kept up on every change after, so it is made only
// when a screen reader first asks for a character offset.
void TMemo::EnsureCharacterIndex() const
{
    if (!std::exchange(characterIndex, true))
        SendScintilla(SCI_ALLOCATELINECHARACTERINDEX, SC_LINECHARACTERINDEX_UTF32);
}

qsizetype TMemo::CharacterFromPosition(qsizetype position) const
{
    EnsureCharacterIndex();
    const long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    return SendScintilla(SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line), long(SC_LINECHARACTERINDEX_UTF32))
           + SendScintilla(SCI_COUNTCHARACTERS, lineStart, long(position));
}

qsizetype TMemo::PositionFromCharacter(qsizetype character) const
{
    EnsureCharacterIndex();
    const long line = SendScintilla(SCI_LINEFROMINDEXPOSITION, static_cast<unsigned long>(character), long(SC_LINECHARACTERINDEX_UTF32));
    const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long lineIndex = SendScintilla(SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line), long(SC_LINECHARACTERINDEX_UTF32));
    return SendScintilla(SCI_POSITIONRELATIVE, static_cast<unsigned long>(lineStart), long(character - lineIndex));
}

} // namespace platform
