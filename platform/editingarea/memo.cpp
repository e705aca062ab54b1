// The editing area over QScintilla: documents filled off-screen, change events raised by ourselves, and
// only the keys of a plain edit control. What a screen reader is told comes from us (memoaccessible.cpp).
#include "platform/editingarea/memo.h"

#include "platform/editingarea/memoaccessible.h"

#include <QKeyEvent>

namespace platform {

TMemo::TMemo(QWidget *parent) : QsciScintillaBase(parent)
{
    MemoAccessible::Install();
    ConfigureView();
    ConfigureKeys();
    InstallDocument(EmptyDocument(), CodePage::Utf8);
    connect(this, qOverload<int, int, const char *, int, int, int, int, int, int, int>(&TMemo::SCN_MODIFIED), this,
            [this](int position, int type, const char *text, int length, int, int, int, int, int, int) {
                if (type & SC_MOD_INSERTTEXT)
                    NoteInsertion(text, position, length);
                Modification(type, position, length);
            });
    connect(this, &TMemo::SCN_UPDATEUI, this, [this](int updated) { TellCaret(updated); });
}

void TMemo::ConfigureView()
{
    for (int margin = 0; margin < 5; ++margin)
        SendScintilla(SCI_SETMARGINWIDTHN, margin, 0L);
    SendScintilla(SCI_SETMARGINLEFT, 0, 2L);
    SendScintilla(SCI_SETWRAPMODE, SC_WRAP_NONE); // long lines scroll sideways: re-wrapping costs per key
    // Every shown line keeps its layout: with the caret's line alone kept, a long line was laid out
    // whole on every paint once another line was shown (its own empty last line, say).
    SendScintilla(SCI_SETLAYOUTCACHE, SC_CACHE_PAGE);
    SendScintilla(SCI_SETHSCROLLBAR, 1UL);
    SendScintilla(SCI_SETSCROLLWIDTH, 1UL);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1UL);
    SendScintilla(SCI_SETPASTECONVERTENDINGS, 0UL); // fromMimeData makes them CR LF, in one pass
    SendScintilla(SCI_USEPOPUP, 1UL);
    // The only ones we use: the insertion itself tells where a paste's bytes are (NoteInsertion).
    SendScintilla(SCI_SETMODEVENTMASK, SC_MOD_BEFOREINSERT | SC_MOD_INSERTTEXT | SC_MOD_BEFOREDELETE);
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
    ReportRefusal();
    return handled;
}

bool TMemo::viewportEvent(QEvent *e)
{
    // A drag is let in whatever it carries, so that its drop can be refused with the box.
    dragging = e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove;
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick || e->type() == QEvent::Drop)
        BeginEdit(EditKind::Other); // a click moves the caret; a middle-button paste or a drop is a change of its own
    const bool handled = QsciScintillaBase::viewportEvent(e);
    dragging = false;
    RaisePendingChange(); // drops, middle-button pastes and the context menu's commands
    ReportRefusal();
    return handled;
}

// Tab moves the focus, as in any dialog, instead of typing a tab character.
bool TMemo::focusNextPrevChild(bool next) { return QWidget::focusNextPrevChild(next); }

} // namespace platform
