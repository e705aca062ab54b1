// The application object: start-up, the event loop, and the one error box for failed handlers.
#pragma once

#include <QApplication>
#include <QString>
#include <functional>
#include <memory>

namespace platform {

// The default title: the program file's name without folder, cut at its first ".", every
// character after the first in lower case.
QString TitleFromProgramFile(const QString &path);

// The error box text: the message, with a full stop added when it does not end in one.
QString ErrorBoxText(const QString &message);

class TApplication {
public:
    TApplication(int &argc, char **argv);
    ~TApplication();

    void Initialize();
    template <class Form>
    void CreateForm(Form *&reference)
    {
        reference = new Form();
        if (!mainForm)
            mainForm = reference;
    }
    void Run();

    QString Title() const;
    QWidget *MainForm() const { return mainForm; }
    void ShowException(const QString &message);

private:
    std::unique_ptr<QApplication> qt;
    QWidget *mainForm = nullptr;
};

extern TApplication *Application;

// Runs a handler for an event; a failure it raises ends in the error box and the event loop goes on.
void Dispatch(const std::function<void()> &handler);

} // namespace platform
