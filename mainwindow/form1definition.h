// The shape of the main window's fixed definition: components, their properties and the handler
// each event is bound to, by name.
#pragma once

#include "platform/widgets/filedialog.h"

#include <QSize>
#include <QString>
#include <vector>

namespace mainwindow {

struct ButtonDefinition {
    QString name;
    int left;
    QString hint;
    QString picture;
    QSize pictureSize;
    QString onClick; // empty: no handler
};

struct MenuItemDefinition {
    QString name;
    QString caption; // "-" is a separator
    int shortCut;    // the platform's encoding: key code, +16384 with Ctrl; 0 for none
    QString onClick;
};

struct MenuDefinition {
    QString name;
    QString caption;
    std::vector<MenuItemDefinition> items;
};

struct FileDialogDefinition {
    QString name;
    std::vector<platform::FileFilter> filter;
    int filterIndex;
    QString defaultExt;
};

struct DialogComponentDefinition {
    QString name;
    QString kind;
};

struct FormDefinition {
    QString name;
    QString caption;
    int left, top, width, height;
    int clientWidth, clientHeight;
    QString fontName;
    int fontPixels;
    QString icon;

    QString panelName;
    int panelHeight;

    QString memoName;
    QString memoFontName;
    int memoFontPoints;
    bool memoFontBold;
    QString memoOnChange;

    QString statusBarName;
    int statusBarHeight;
    std::vector<int> statusPanelWidths;

    std::vector<ButtonDefinition> buttons;
    QString menuName;
    std::vector<MenuDefinition> menus;
    FileDialogDefinition openDialog;
    FileDialogDefinition saveDialog;
    std::vector<DialogComponentDefinition> otherDialogs;
};

const FormDefinition &Form1Definition();

// A shortcut in the platform's encoding as a Qt key sequence.
int ShortCutToQtKey(int shortCut);

} // namespace mainwindow
