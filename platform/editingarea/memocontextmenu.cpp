// The commands of Scintilla's own context menu, in its order and enabled as it enables them, under
// the texts Qt's translation gives a plain edit field (QLineEdit) for the same commands. QScintilla's
// menu has English labels its German translation lacks, and, built for Qt 6, its entries run nothing:
// it listens for QSignalMapper::mapped(int), which Qt 6 no longer has.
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
    const auto add = [&](const char *lineEditText, unsigned int command, bool enabled) {
        QAction *action = menu->addAction(QCoreApplication::translate("QLineEdit", lineEditText));
        action->setEnabled(enabled);
        QObject::connect(action, &QAction::triggered, &memo, [&memo, command] { memo.SendScintilla(command); });
    };
    add("&Undo", B::SCI_UNDO, writable && memo.SendScintilla(B::SCI_CANUNDO));
    add("&Redo", B::SCI_REDO, writable && memo.SendScintilla(B::SCI_CANREDO));
    menu->addSeparator();
    add("Cu&t", B::SCI_CUT, writable && selected);
    add("&Copy", B::SCI_COPY, selected);
    add("&Paste", B::SCI_PASTE, writable && memo.SendScintilla(B::SCI_CANPASTE));
    add("Delete", B::SCI_CLEAR, writable && selected);
    menu->addSeparator();
    add("Select All", B::SCI_SELECTALL, true);
    return menu;
}

// Our own menu in place of QScintilla's. Its commands' change event is raised once the event
// returns, by event() or viewportEvent().
void TMemo::contextMenuEvent(QContextMenuEvent *e)
{
    if (contextMenuNeeded(e->pos().x(), e->pos().y()))
        CreateMemoContextMenu(*this)->exec(e->globalPos());
}

} // namespace platform
