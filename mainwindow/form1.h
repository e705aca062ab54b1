// The main window: its components, reached by name, and its published handlers.
#pragma once

#include "platform/editingarea/memo.h"
#include "platform/widgets/controls.h"
#include "platform/widgets/filedialog.h"

#include <QMainWindow>

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    TForm1();
    ~TForm1() override;

    // Components the handlers use; every component, menu objects included, is also a child of the
    // window under its name.
    platform::TPanel *Panel1 = nullptr;
    platform::TMemo *Memo1 = nullptr;
    platform::TStatusBar *StatusBar1 = nullptr;
    platform::TOpenDialog *OpenDialog1 = nullptr;
    platform::TSaveDialog *SaveDialog1 = nullptr;

    // Published handlers; each takes the sending component and ignores it.
    void cut(QObject *Sender);
    void copy(QObject *Sender);
    void paste(QObject *Sender);
    void SpeedButton4Click(QObject *Sender);
    void SpeedButton5Click(QObject *Sender);
    void SpeedButton6Click(QObject *Sender);
    void Memo1Change(QObject *Sender);
    void FileNew(QObject *Sender);
    void FileOpen(QObject *Sender);
    void FileSave(QObject *Sender);
    void FileSaveAs(QObject *Sender);

    using Handler = void (TForm1::*)(QObject *);
    // The handler published under a name, or null.
    static Handler PublishedMethod(const QString &name);
};

extern TForm1 *Form1;
