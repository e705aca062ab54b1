// The main window is built from its definition; this file only names its published handlers.
#include "mainwindow/form1.h"

#include "mainwindow/form1definition.h"
#include "mainwindow/formbuilder.h"

#include <QHash>

TForm1 *Form1 = nullptr;

TForm1::TForm1() { mainwindow::BuildForm(*this, mainwindow::Form1Definition()); }

// The editing area outlives the form's own part while the widgets are taken down, and may still
// report a change then: nothing of the form is left to handle it.
TForm1::~TForm1()
{
    if (Memo1)
        Memo1->OnChange = nullptr;
}

TForm1::Handler TForm1::PublishedMethod(const QString &name)
{
    static const QHash<QString, Handler> methods = {
        {"cut", &TForm1::cut},
        {"copy", &TForm1::copy},
        {"paste", &TForm1::paste},
        {"SpeedButton4Click", &TForm1::SpeedButton4Click},
        {"SpeedButton5Click", &TForm1::SpeedButton5Click},
        {"SpeedButton6Click", &TForm1::SpeedButton6Click},
        {"Memo1Change", &TForm1::Memo1Change},
        {"FileNew", &TForm1::FileNew},
        {"FileOpen", &TForm1::FileOpen},
        {"FileSave", &TForm1::FileSave},
        {"FileSaveAs", &TForm1::FileSaveAs},
    };
    return methods.value(name, nullptr);
}
