// The commands of Scintilla's own context menu, in its order, under the texts Qt's translation gives
// a plain edit field (QLineEdit) for the same commands, and enabled as such a field enables them.
// QScintilla's menu has English labels its German translation lacks, and, built for Qt 6, its entries
// run nothing: it listens for QSignalMapper::mapped(int), which Qt 6 no longer has.
#include "platform/editingarea/memocontextmenu.h"

#include "platform/editingarea/memo.h"

#include <QContextMenuEvent>
#include <QCoreApplication>

namespace platform {

std::unique_ptr<QMenu> CreateMemoContextMenu(TMemo &memo)
{
    using B = QsciScintillaBase;
    const bool writable = !memo.SendScintilla(B::SCI_GETREADONLY);
    const bool selected = !memo.SendScintilla(B::SCI_GETSELECTIONEMPTY);
    auto menu = std::make_unique<QMenu>(); // no parent: it would pass on the editing area's font
    const auto add = [&](const char *lineEditText, bool enabled, std::function<void()> run) {
        QAction *action = menu->addAction(QCoreApplication::translate("QLineEdit", lineEditText));
        action->setEnabled(enabled);
        QObject::connect(action, &QAction::triggered, &memo, std::move(run));
    };
    const auto command = [&memo](unsigned int message) { return [&memo, message] { memo.RunEditCommand(message); }; };
    add("&Undo", writable && memo.CanUndo(), [&memo] { memo.Undo(); });
    add("&Redo", writable && memo.CanRedo(), [&memo] { memo.Redo(); });
    menu->addSeparator();
    add("Cu&t", writable && selected, command(B::SCI_CUT));
    add("&Copy", selected, command(B::SCI_COPY));
    // Scintilla's own test says yes whenever the text is writable, so an empty clipboard gave an entry
    // that did nothing.
    add("&Paste", writable && TMemo::ClipboardHoldsText(), command(B::SCI_PASTE));
    add("Delete", writable && selected, command(B::SCI_CLEAR));
    menu->addSeparator();
    add("Select All", true, command(B::SCI_SELECTALL));
    return menu;
}

// Our own menu in place of QScintilla's. A right click leaves the caret and the selection where they
// are, as in the platform's edit control and Qt's edit fields, so that the menu acts on the selection
// the user made (QScintilla's contextMenuNeeded() would drop a selection the click is outside of).
// Its commands' change event is raised once the event returns, by event() or viewportEvent().
void TMemo::contextMenuEvent(QContextMenuEvent *e) { CreateMemoContextMenu(*this)->exec(e->globalPos()); }

} // namespace platform
