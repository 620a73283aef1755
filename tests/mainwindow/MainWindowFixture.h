#pragma once

#include "EventsHandler.h"
#include "ExtListView.h"
#include "ExtTreeView.h"
#include "IsoInfoWindow.h"
#include "ItemRoles.h"
#include "ProgressWindow.h"
#include "ScriptedPrompts.h"
#include "Ui_MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// The window as the program builds it: the Qt main window that is also the form.
class TestWindow : public QMainWindow, public Ui_MainWindow {
public:
    TestWindow()
    {
        setupUi(this);
        update_ui_state(this);
        auto scripted = std::make_unique<ScriptedPrompts>();
        prompts = scripted.get();
        events_handler->set_prompt_service(std::move(scripted));
    }
    ScriptedPrompts* prompts = nullptr;
};

namespace fixture {

// Runs a program; returns its standard output; fails the test on a non-zero exit.
inline QString run(const QString& program, const QStringList& args, bool* ok = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(120000);
    const bool good = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = good;
    return QString::fromUtf8(p.readAll());
}

inline void write_file(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
}

// A source folder of `folders` folders holding `files_each` files each, plus README.TXT at the top.
inline QString make_tree(const QString& base, int folders, int files_each)
{
    const QString src = base + "/src";
    QDir().mkpath(src);
    write_file(src + "/README.TXT", "readme\n");
    for (int d = 0; d < folders; ++d) {
        const QString dir = src + QString("/DIR%1").arg(d, 3, 10, QChar('0'));
        QDir().mkpath(dir);
        for (int f = 0; f < files_each; ++f)
            write_file(dir + QString("/F%1.DAT").arg(f, 3, 10, QChar('0')), QByteArray::number(d * 1000 + f));
    }
    return src;
}

// An image made by xorriso (Rock Ridge and Joliet) from `src`.
inline QString xorriso_image(const QString& src, const QString& out, const QStringList& extra = {})
{
    QStringList args{"-as", "mkisofs", "-R", "-J", "-V", "TESTVOL", "-publisher", "TESTPUB"};
    args << extra << "-o" << out << src;
    bool ok = false;
    const QString log = run("xorriso", args, &ok);
    if (!ok)
        qWarning("xorriso failed: %s", qPrintable(log));
    return out;
}

// Every item below `item` as "path|kind|tip|origin" lines, depth first.
inline void dump(const QStandardItem* item, QStringList& out, int depth = 0)
{
    out << QString(depth * 2, ' ') + item->text() + "|" + item->data(ItemKindRole).toString() + "|" +
               item->data(ItemPathRole).toString() + "|" + item->data(ItemTipRole).toString().replace('\n', "\\n") +
               "|" + item->data(ItemOriginRole).toString();
    for (int r = 0; r < item->rowCount(); ++r)
        dump(item->child(r), out, depth + 1);
}

inline QStringList tree_dump(const TestWindow& w)
{
    QStringList out;
    if (w.treeView->root_item)
        dump(w.treeView->root_item, out);
    return out;
}

inline QStringList status_texts(const TestWindow& w)
{
    QStringList texts;
    for (QLabel* label : w.statusbar->findChildren<QLabel*>()) {
        if (!label->isHidden())
            texts << label->text();
    }
    return texts;
}

// The visible properties window a command opened, or nullptr.
inline IsoInfoWindow* properties_window()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* win = qobject_cast<IsoInfoWindow*>(w); win && win->isVisible())
            return win;
    }
    return nullptr;
}

// Watches progress windows being shown; can act on each (e.g. press Cancel).
class ProgressWatcher : public QObject {
public:
    ProgressWatcher() { qApp->installEventFilter(this); }
    ~ProgressWatcher() override { qApp->removeEventFilter(this); }
    QStringList titles;
    std::function<void(ProgressWindow*)> on_show;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (ev->type() == QEvent::Show) {
            if (auto* win = qobject_cast<ProgressWindow*>(obj)) {
                titles << win->windowTitle();
                if (on_show)
                    on_show(win);
            }
        }
        return false;
    }
};

}  // namespace fixture
