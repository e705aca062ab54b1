// kleintext starts here: the application object, the main window, the event loop.
#include "mainwindow/form1.h"
#include "platform/widgets/application.h"

int main(int argc, char *argv[])
{
    platform::TApplication application(argc, argv);
    application.Initialize();
    application.CreateForm(Form1);
    application.Run();
    return 0;
}
