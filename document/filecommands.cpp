// The change indicator and the file commands New, Open, Save and Save As.
#include "document/documentname.h"
#include "document/textfile.h"
#include "mainwindow/form1.h"
#include "platform/files/files.h"
#include "platform/widgets/messagedlg.h"

using namespace document;
using namespace platform;

void TForm1::Memo1Change(QObject *) { StatusBar1->Panels[0]->setText(QStringLiteral("Geändert")); }

void TForm1::FileNew(QObject *)
{
    SetDocumentName(Untitled);
    Memo1->SetText(" ");
    StatusBar1->Panels[0]->setText(QStringLiteral(" "));
}

void TForm1::FileOpen(QObject *)
{
    if (!OpenDialog1->Execute())
        return;
    LoadFromFile(*Memo1, OpenDialog1->FileName());
    SetDocumentName(OpenDialog1->FileName());
    StatusBar1->Panels[0]->setText(QStringLiteral(" "));
}

void TForm1::FileSave(QObject *Sender)
{
    // Before any New, Open or Save As the name is still empty: that document has no file either.
    if (DocumentName == Untitled || DocumentName.isEmpty()) {
        FileSaveAs(Sender);
        return;
    }
    SaveToFile(*Memo1, DocumentName);
    StatusBar1->Panels[0]->setText(QString());
}

void TForm1::FileSaveAs(QObject *)
{
    if (!SaveDialog1->Execute())
        return;
    const QString name = SaveDialog1->FileName();
    if (FileExists(name)
        && MessageDlg("Die Datei " + name + " existiert bereits. Überschreiben?", mtConfirmation, {mbYes, mbNo}, 0)
               != mrYes)
        return;
    SaveToFile(*Memo1, name);
    SetDocumentName(name);
    StatusBar1->Panels[0]->setText(QString());
}
