// What the window tests share: a fresh shown window, keys sent the way a keyboard sends them, the
// editing area's context menu opened by a right click, and a watcher that records and closes every
// modal window, so a test that expects none fails with its name instead of hanging.
#pragma once

#include "document/documentname.h"
#include "mainwindow/form1.h"
#include "platform/editingarea/memo.h"
#include "testsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>

namespace windowtest {

// A window of its own for every case, shown and active, with no document name and an empty
// clipboard: nothing one case does reaches the next.
inline std::unique_ptr<TForm1> ShownForm()
{
    document::DocumentName.clear();
    QGuiApplication::clipboard()->clear();
    auto form = std::make_unique<TForm1>();
    form->show();
    if (!QTest::qWaitForWindowActive(form.get()))
        qWarning("the window did not become active");
    return form;
}

// The text X11 delivers with a key: Ctrl with a letter gives its control character; a key without a
// printable character gives none.
inline QString KeyText(QKeyCombination combination)
{
    const int key = combination.key();
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & Qt::ControlModifier)
        return key >= Qt::Key_A && key <= Qt::Key_Z ? QString(QChar(key - Qt::Key_A + 1)) : QString();
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return QStringLiteral("\r");
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return QStringLiteral("\t");
    if (key == Qt::Key_Backspace)
        return QStringLiteral("\b");
    if (key == Qt::Key_Escape)
        return QStringLiteral("\x1b");
    if (key == Qt::Key_Delete)
        return QStringLiteral("\x7f");
    if (key >= 0x20 && key <= 0xff) {
        const QChar c(key);
        return QString((modifiers & Qt::ShiftModifier) ? c.toUpper() : c.toLower());
    }
    return {};
}

// Presses and releases one combination through the window, as the window system delivers it: the
// shortcut machinery sees it first, then the focused widget.
inline void Press(QWindow *window, QKeyCombination combination)
{
    const auto key = Qt::Key(combination.key());
    QTest::sendKeyEvent(QTest::Click, window, key, KeyText(combination), combination.keyboardModifiers());
}

// Every combination of a sequence such as "Ins, X" in turn.
inline void Press(QWindow *window, const QKeySequence &keys)
{
    for (int i = 0; i < keys.count(); ++i)
        Press(window, keys[i]);
}

// Types text key by key; letters outside A to Z (umlauts) come with their own key code, as on a
// German keyboard.
inline void Type(QWindow *window, const QString &text)
{
    for (const QChar c : text) {
        const QChar upper = c.toUpper();
        const Qt::KeyboardModifiers modifiers = (c != upper || !c.isLetter()) ? Qt::NoModifier : Qt::ShiftModifier;
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key(upper.unicode()), QString(c), modifiers);
    }
}

// Right-clicks the editing area at a point of its viewport, as the mouse does, and runs act on the
// context menu once it takes input; false when no menu opened, or the window was not the active
// window again after it. The poll may tick before the menu is even shown (a descheduled process
// finds its timer due), so it waits for the menu's state, never for a time.
inline bool WithContextMenuAt(TForm1 &form, QPoint inViewport, const std::function<void(QMenu *)> &act)
{
    platform::TMemo *memo = form.Memo1;
    bool opened = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !testsupport::TakesInput(menu))
            return;
        poll.stop();
        opened = true;
        act(menu);
        if (menu->isVisible())
            menu->close();
    });
    poll.start();
    QTest::mouseClick(form.windowHandle(), Qt::RightButton, {}, memo->viewport()->mapTo(&form, inViewport));
    poll.stop();
    testsupport::LetQueuedWorkRun(); // what the chosen entry queued
    // The window's shortcuts need it to be the active window again.
    return opened && QTest::qWaitFor([&] {
               return !QApplication::activePopupWidget() && QApplication::activeWindow() == &form;
           });
}

// The same on the character at a text position, which must be in view.
inline bool WithContextMenu(TForm1 &form, long position, const std::function<void(QMenu *)> &act)
{
    const platform::TMemo *memo = form.Memo1;
    const QPoint inText(int(memo->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, position)) + 2,
                        int(memo->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, position)) + 4);
    return WithContextMenuAt(form, inText, act);
}

// Chooses a menu entry by its text with a mouse click; false when there is no such entry.
inline bool Choose(QMenu *menu, const QString &entry)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == entry) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return true;
        }
    }
    return false;
}

// Whether the context menu's entry is enabled, read from the menu as it opens.
inline bool EntryEnabled(QMenu *menu, const QString &entry)
{
    for (const QAction *action : menu->actions()) {
        if (action->text() == entry)
            return action->isEnabled();
    }
    return false;
}

// Anchor and caret of the editing area, in bytes of its display text.
struct Selection {
    long anchor;
    long caret;
    bool operator==(const Selection &) const = default;
};

// How QCOMPARE prints a selection.
inline char *toString(const Selection &selection)
{
    return qstrdup(QByteArray("anchor ") + QByteArray::number(selection.anchor) + " caret "
                   + QByteArray::number(selection.caret));
}

inline Selection SelectionOf(const platform::TMemo &memo)
{
    return {memo.SendScintilla(QsciScintillaBase::SCI_GETANCHOR), memo.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)};
}

inline void Select(platform::TMemo &memo, Selection selection)
{
    memo.SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(selection.anchor), selection.caret);
}

struct SeenModal {
    QString className;
    QString title;
    QString text; // a message box's text
};

class ModalWatcher {
public:
    // A dialog the test itself answers can be left alone.
    explicit ModalWatcher(const QWidget *answeredByTest = nullptr) : allowed(answeredByTest)
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { Check(); });
        timer.start();
    }
    ModalWatcher(const ModalWatcher &) = delete;
    ModalWatcher &operator=(const ModalWatcher &) = delete;

    // Lets queued work run, so a window that would open later opens while the watcher looks.
    void Settle() { testsupport::LetQueuedWorkRun(); }

    const QList<SeenModal> &Seen() const { return seen; }
    QString Describe() const
    {
        QStringList names;
        for (const SeenModal &modal : seen)
            names << QStringLiteral("%1 \"%2\" %3").arg(modal.className, modal.title, modal.text);
        return names.join(QStringLiteral("; "));
    }

private:
    void Check()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !testsupport::TakesInput(modal) || modal == allowed)
            return;
        const auto *box = qobject_cast<QMessageBox *>(modal);
        seen.append({QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle(),
                     box ? box->text() : QString()});
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }

    const QWidget *allowed;
    QTimer timer;
    QList<SeenModal> seen;
};

// Top-level windows shown apart from the given one (tooltips and popups aside).
inline QStringList OtherVisibleWindows(const QWidget *main)
{
    QStringList names;
    for (const QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget == main || !widget->isVisible() || widget->windowType() == Qt::ToolTip
            || widget->windowType() == Qt::Popup)
            continue;
        names << QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName();
    }
    return names;
}

} // namespace windowtest
