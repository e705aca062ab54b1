// Builds the main window from its definition; every event is bound to a published handler by name.
#include "mainwindow/formbuilder.h"

#include "mainwindow/accesskeys.h"
#include "mainwindow/form1.h"
#include "mainwindow/form1definition.h"
#include "platform/widgets/application.h"

#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

namespace mainwindow {
namespace {

// Looks the handler up while the window is being built, so a misspelt name shows at start and not
// at the first click. An empty name gives an empty function, which callers test before connecting.
std::function<void()> Bound(TForm1 &form, const QString &handler, QObject *sender)
{
    if (handler.isEmpty())
        return {};
    const TForm1::Handler method = TForm1::PublishedMethod(handler);
    if (!method)
        qFatal("kleintext: the window definition names an unknown handler %s", qPrintable(handler));
    // Holds the form by reference and the sender by pointer, so both must outlive the returned
    // function. The connections made with it name the form as context and end with it.
    return [&form, method, sender] { platform::Dispatch([&] { (form.*method)(sender); }); };
}

// Shows one menu level with its automatic access keys; the defined captions stay in "caption".
void ApplyAccessKeys(const QList<QAction *> &level)
{
    // Starts from the defined captions, not from the shown text, which may already carry moved
    // keys; repeated runs therefore do not build on each other.
    QStringList captions;
    for (const QAction *action : level)
        captions << action->property("caption").toString();
    const QStringList shown = WithAutomaticAccessKeys(captions);
    for (qsizetype i = 0; i < level.size(); ++i) {
        if (!level[i]->isSeparator())
            level[i]->setText(shown[i]);
    }
}

QAction *BuildItem(TForm1 &form, const MenuItemDefinition &item)
{
    // Owned by the form, not by the menu, which makes it a child of the window that can be found
    // by name.
    auto *action = new QAction(&form);
    action->setObjectName(item.name);
    action->setProperty("caption", item.caption);
    action->setSeparator(item.caption == u"-");
    if (item.shortCut != 0) {
        action->setShortcut(QKeySequence(ShortCutToQtKey(item.shortCut)));
        action->setProperty("shortCut", item.shortCut);
    }
    if (auto handler = Bound(form, item.onClick, action))
        QObject::connect(action, &QAction::triggered, &form, handler);
    return action;
}

// The captions go into properties first; ApplyAccessKeys sets the visible text once a level is
// complete, as its keys depend on all entries.
void BuildMenu(TForm1 &form, const FormDefinition &definition)
{
    QMenuBar *bar = form.menuBar();
    bar->setObjectName(definition.menuName);
    for (const MenuDefinition &menuDefinition : definition.menus) {
        auto *menu = new QMenu(&form);
        menu->setObjectName(menuDefinition.name);
        menu->menuAction()->setProperty("caption", menuDefinition.caption);
        for (const MenuItemDefinition &item : menuDefinition.items)
            menu->addAction(BuildItem(form, item));
        ApplyAccessKeys(menu->actions());
        // Worked out again at each opening, so entries or "caption" values changed since then
        // still get unique keys.
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { ApplyAccessKeys(menu->actions()); });
        bar->addMenu(menu);
    }
    ApplyAccessKeys(bar->actions());
}

// The unnamed last parameter is never read; its type alone chooses between the two overloads.
platform::TOpenDialog *BuildDialog(TForm1 &form, const FileDialogDefinition &d, platform::TOpenDialog *)
{
    return new platform::TOpenDialog(&form, d.filter, d.filterIndex, d.defaultExt);
}

platform::TSaveDialog *BuildDialog(TForm1 &form, const FileDialogDefinition &d, platform::TSaveDialog *)
{
    return new platform::TSaveDialog(&form, d.filter, d.filterIndex, d.defaultExt);
}

// Deduces the dialog class from the form's member and takes that pointer by reference, so the
// assignment fills the member itself.
template <class Dialog>
void Build(TForm1 &form, const FileDialogDefinition &d, Dialog *&reference)
{
    reference = BuildDialog(form, d, reference);
    reference->setObjectName(d.name);
}

} // namespace

// Runs once, from TForm1's constructor. The parts come before the sizing at the end, which needs
// the filled menu bar.
void BuildForm(TForm1 &form, const FormDefinition &d)
{
    form.setObjectName(d.name);
    form.setWindowTitle(d.caption);
    form.setWindowIcon(QIcon(d.icon));
    QFont font(d.fontName);
    font.setPixelSize(d.fontPixels);
    form.setFont(font);

    auto *client = new QWidget(&form);
    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    form.Panel1 = new platform::TPanel(client);
    form.Panel1->setObjectName(d.panelName);
    form.Panel1->setFixedHeight(d.panelHeight);
    for (const ButtonDefinition &b : d.buttons) {
        auto *button = new platform::TSpeedButton(form.Panel1, b.hint, b.picture, b.pictureSize);
        button->setObjectName(b.name);
        // No layout manages the panel's buttons, so the positions in the definition hold as they
        // are.
        button->setGeometry(b.left, 0, 30, 30);
        if (auto handler = Bound(form, b.onClick, button))
            QObject::connect(button, &QToolButton::clicked, &form, handler);
    }

    form.Memo1 = new platform::TMemo(client);
    form.Memo1->setObjectName(d.memoName);
    form.Memo1->SetFont(d.memoFontName, d.memoFontPoints, d.memoFontBold);
    // A plain member and not a Qt connection, so it does not end with the form by itself; TForm1's
    // destructor clears it.
    form.Memo1->OnChange = Bound(form, d.memoOnChange, form.Memo1);

    layout->addWidget(form.Panel1);
    // The stretch of 1 gives the editing area all height that the fixed panel leaves.
    layout->addWidget(form.Memo1, 1);
    form.setCentralWidget(client);

    form.StatusBar1 = new platform::TStatusBar(&form, d.statusPanelWidths);
    form.StatusBar1->setObjectName(d.statusBarName);
    form.StatusBar1->setFixedHeight(d.statusBarHeight);
    form.setStatusBar(form.StatusBar1);

    BuildMenu(form, d);

    Build(form, d.openDialog, form.OpenDialog1);
    Build(form, d.saveDialog, form.SaveDialog1);
    for (const DialogComponentDefinition &dialog : d.otherDialogs)
        (new platform::TDialogComponent(&form, dialog.kind))->setObjectName(dialog.name);

    // The designed place is the frame's; the designed client area lies below the menu bar, which
    // the window's layout makes as high as it needs at that width (some styles more than its size hint).
    form.move(d.left, d.top);
    // With a menu bar 22 high, the designed 1020 by 556 becomes a window of 1020 by 578. The
    // status bar counts as part of the 556. A result of zero or less means the style gives no
    // height for that width, and the size hint is used instead.
    const int menuBarHeight = form.menuBar()->heightForWidth(d.clientWidth);
    form.resize(d.clientWidth,
                d.clientHeight + (menuBarHeight > 0 ? menuBarHeight : form.menuBar()->sizeHint().height()));
    form.Memo1->setFocus();
}

} // namespace mainwindow
