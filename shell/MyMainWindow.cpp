#include "MyMainWindow.h"

#include "Predefined.h"

#include <QIcon>
#include <QList>
#include <QSplitter>

MyMainWindow::MyMainWindow(QWidget* parent) : QMainWindow(parent)
{
    setupUi(this);
    splitter->setCollapsible(0, false);
    splitter->setCollapsible(1, false);
    splitter->setSizes(QList<int>(SPLITTER_SIZES.begin(), SPLITTER_SIZES.end()));
    setWindowIcon(QIcon(QStringLiteral(":/icons/main_icon")));
    update_ui_state(this);
}
