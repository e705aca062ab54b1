// The rules every insertion keeps, applied where text comes in: typing, an input method, the
// clipboard and a drop. Line breaks are CR LF, the code page holds every character, and the text
// stays within the capacity.
#include "platform/editingarea/memo.h"

#include "platform/widgets/application.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

namespace platform {

namespace {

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
    // Return runs the new-line command, which inserts CR LF; a control character is a command's key.
    const bool typed = !text.isEmpty() && text.front() >= u' ' && text.front() != u'\x7f';
    const bool newLine = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Typing, Return and the two deleting keys make one change to undo until the caret moves; any
    // other command key (a move, Shift+Del, Shift+Ins) begins an edit of its own. Copying moves
    // nothing, and a modifier pressed alone is no command.
    const int command = KeyCommand(e);
    if (typed || newLine || command == SCI_DELETEBACK || command == SCI_CLEAR)
        BeginEdit(EditKind::Typing);
    else if (command != 0 && command != SCI_COPY)
        BeginEdit(EditKind::Other);
    if (!Fits(newLine ? 2 : typed ? text.toUtf8().size() : 0)) {
        refused = true;
        e->accept();
        return;
    }
    if (text == e->text()) {
        QsciScintillaBase::keyPressEvent(e);
        return;
    }
    QKeyEvent fixed(e->type(), e->key(), e->modifiers(), e->nativeScanCode(), e->nativeVirtualKey(),
                    e->nativeModifiers(), text, e->isAutoRepeat(), ushort(e->count()));
    QsciScintillaBase::keyPressEvent(&fixed);
    e->setAccepted(fixed.isAccepted());
}

// Scintilla shows an input method's pre-edit text as tentative changes, which it takes back through
// its undo history before the next step; our documents keep no history, so every step of a
// composition stayed in the text. The history is kept for these events only and emptied once no
// composition is open: it never holds more than the pre-edit text and what was committed.
void TMemo::inputMethodEvent(QInputMethodEvent *e)
{
    if (!composing)
        BeginEdit(EditKind::Typing); // a composition's steps and its commit are one edit
    SendScintilla(SCI_SETUNDOCOLLECTION, 1UL);
    InputMethodEdit(e);
    SendScintilla(SCI_SETUNDOCOLLECTION, 0UL);
    composing = !e->preeditString().isEmpty();
    if (!composing)
        SendScintilla(SCI_EMPTYUNDOBUFFER);
}

void TMemo::InputMethodEdit(QInputMethodEvent *e)
{
    const QString text = Insertable(e->commitString());
    if (!Fits(text.toUtf8().size())) {
        refused = true;
        e->accept();
        return;
    }
    if (text == e->commitString()) {
        QsciScintillaBase::inputMethodEvent(e);
        return;
    }
    QInputMethodEvent fixed(e->preeditString(), e->attributes());
    fixed.setCommitString(text, e->replacementStart(), e->replacementLength());
    QsciScintillaBase::inputMethodEvent(&fixed);
}

// Every paste, drop and middle-button paste asks here first; one that does not fit inserts nothing.
bool TMemo::canInsertFromMimeData(const QMimeData *source) const
{
    if (!HoldsText(*source))
        return false;
    bool rectangular = false;
    if (dragging || Fits(fromMimeData(source, rectangular).size()))
        return true;
    refused = true;
    return false;
}

// Whether inserted bytes, typed over every selection (a rectangular one has one per line), keep the
// text within the capacity: a longer text could not be opened again once saved.
bool TMemo::Fits(qsizetype inserted) const
{
    if (inserted == 0)
        return true;
    const qsizetype selections = SendScintilla(SCI_GETSELECTIONS);
    qsizetype selected = 0;
    for (qsizetype i = 0; i < selections; ++i)
        selected += SendScintilla(SCI_GETSELECTIONNEND, static_cast<unsigned long>(i))
                    - SendScintilla(SCI_GETSELECTIONNSTART, static_cast<unsigned long>(i));
    return DisplayLength() - selected + selections * inserted <= Capacity();
}

void TMemo::ReportRefusal()
{
    if (std::exchange(refused, false))
        Dispatch([] { OverCapacity(); });
}

QByteArray TMemo::fromMimeData(const QMimeData *source, bool &rectangular) const
{
    QByteArray fixed;
    const QByteArray text = QsciScintillaBase::fromMimeData(source, rectangular);
    return FixInsertion(text, codePage, fixed) ? fixed : text;
}

} // namespace platform
