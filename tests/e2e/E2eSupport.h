#pragma once

// What the end-to-end tests share: the program's own main window answered
// through the scripted prompts, user gestures (toolbar clicks, clicks on tree
// and list rows, keys), the independent readers that check every saved image,
// and a hook that presses Cancel while a worker is at a chosen point.

#include "AddWorker.h"
#include "AnimatedToolBarButton.h"
#include "CancelAt.h"
#include "EventsHandler.h"
#include "ExtListView.h"
#include "ExtTreeView.h"
#include "ExtractWorker.h"
#include "IsoInfoWindow.h"
#include "ItemRoles.h"
#include "MyMainWindow.h"
#include "OpenWorker.h"
#include "ProgressWindow.h"
#include "SaveWorker.h"
#include "ScriptedPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <memory>

namespace e2e {

// ---- files ----

inline void write_file(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(data);
}

// Bytes that differ from file to file, so a mix-up of two files shows.
inline QByteArray content_for(const QString& name, int size = 0)
{
    QByteArray data = "contents of " + name.toUtf8() + "\n";
    while (data.size() < size)
        data += QCryptographicHash::hash(data.right(64), QCryptographicHash::Sha256).toHex();
    if (size > 0)
        data.truncate(size);
    return data;
}

inline QByteArray sha_of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "missing " + path.toUtf8();
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

// Relative path -> sha of every file below `dir`; folders as "<dir>".
inline QMap<QString, QByteArray> contents_of(const QString& dir)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = "/" + QDir(dir).relativeFilePath(path);
        out.insert(rel, it.fileInfo().isDir() ? QByteArray("<dir>") : sha_of(path));
    }
    return out;
}

// Names of the entries of `dir` and their sizes and times, to see that nothing changed there.
inline QStringList listing_of(const QString& dir)
{
    QStringList out;
    for (const QFileInfo& fi :
         QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        out << fi.fileName() + " " + QString::number(fi.size()) + " " +
                   QString::number(fi.lastModified().toMSecsSinceEpoch());
    return out;
}

// What a save or an extraction left behind: its part files anywhere below `root` (they grow beside
// their targets: ".tv-*.part" of a save, ".tv<pid>-<n>.part" of an extraction), and anything in the
// system's temporary folder, which neither uses.
inline QStringList temp_leftovers(const QString& root)
{
    QStringList out;
    QDirIterator parts(root, {".tv*.part"}, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (parts.hasNext())
        out << QDir(root).relativeFilePath(parts.next());
    for (const QString& name : QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        out << "temporary folder: " + name;
    return out;
}

// ---- outside programs ----

inline QString run(const QString& program, const QStringList& args, bool* ok = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LANG", "C.UTF-8");
    env.insert("LC_ALL", "C.UTF-8");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool finished = p.waitForFinished(300000);
    const bool good = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = good;
    const QString out = QString::fromUtf8(p.readAll());
    if (!good && !ok)
        qWarning("%s failed: %s", qPrintable(program), qPrintable(out.left(2000)));
    return out;
}

// Images written by the tools nobody here wrote.
inline QString make_xorriso_image(const QString& src, const QString& out, const QString& volume,
                                  const QString& publisher)
{
    run("xorriso", {"-as", "mkisofs", "-R", "-J", "-V", volume, "-publisher", publisher, "-o", out, src});
    return out;
}

inline QString make_genisoimage_image(const QString& src, const QString& out, const QString& volume,
                                      const QString& publisher)
{
    run("genisoimage", {"-quiet", "-input-charset", "utf-8", "-R", "-J", "-udf", "-V", volume, "-publisher", publisher,
                        "-o", out, src});
    return out;
}

// ---- what independent readers see in an image ----

// "d /A" and "f /A/b" lines, sorted.
using TreeLines = QStringList;

// Rock Ridge names, as xorriso (libisofs) reads them.
inline TreeLines rock_ridge_tree(const QString& iso)
{
    TreeLines out;
    for (const char* type : {"d", "f"}) {
        const QString text = run("xorriso", {"-indev", "stdio:" + iso, "-find", "/", "-type", type});
        for (QString line : text.split('\n')) {
            line = line.trimmed();
            if (!line.startsWith('\'') || !line.endsWith('\'') || line == "'/'")
                continue;
            out << QString(type) + " " + line.mid(1, line.size() - 2).replace("'\"'\"'", "'");
        }
    }
    out.sort();
    return out;
}

// Names of 7-Zip's ISO reader (Joliet when the image has it) or its UDF reader.
inline TreeLines seven_zip_tree(const QString& iso, const QString& type)
{
    TreeLines out;
    const QString text = run("7z", {"l", "-slt", "-t" + type, iso});
    QString path;
    bool in_entries = false;
    for (const QString& raw : text.split('\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith("----------"))
            in_entries = true;
        if (!in_entries)
            continue;
        if (line.startsWith("Path = "))
            path = line.mid(7);
        else if (line.startsWith("Folder = ") && !path.isEmpty()) {
            out << QString(line.endsWith('+') ? "d /" : "f /") + path;
            path.clear();
        }
    }
    out.sort();
    return out;
}

inline TreeLines joliet_tree(const QString& iso)
{
    return seven_zip_tree(iso, "iso");
}
inline TreeLines udf_tree(const QString& iso)
{
    return seven_zip_tree(iso, "udf");
}

// Plain ISO 9660 paths as isoinfo lists them (names with their ";1").
inline QStringList iso9660_paths(const QString& iso)
{
    QStringList out;
    for (const QString& line : run("isoinfo", {"-f", "-i", iso}).split('\n')) {
        if (line.startsWith('/'))
            out << line.trimmed();
    }
    out.sort();
    return out;
}

// Entries per name space ("iso", "joliet", "rr") as pycdlib's strict parser
// walks them; an image it refuses gives the error text instead.
inline QMap<QString, QString> pycdlib_counts(const QString& iso)
{
    static const char* const script = R"(
import sys, pycdlib
p = pycdlib.PyCdlib()
p.open(sys.argv[1])
for space in ('iso', 'joliet', 'rr'):
    try:
        n = sum(len(d) + len(f) for _, d, f in p.walk(**{space + '_path': '/'}))
        print(space, n)
    except pycdlib.pycdlibexception.PyCdlibInvalidInput:
        pass  # the image has no such name space
p.close()
)";
    bool ok = false;
    const QString text = run("/usr/bin/python3", {"-c", script, iso}, &ok);
    QMap<QString, QString> out;
    if (!ok) {
        out.insert("error", text.trimmed());
        return out;
    }
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(' ');
        if (parts.size() == 2)
            out.insert(parts[0], parts[1]);
    }
    return out;
}

// The primary descriptor as isoinfo reads it.
struct Descriptor {
    QString volume;
    QString publisher;
    bool joliet = false;
    bool rock_ridge = false;
    bool udf = false;
};

inline Descriptor descriptor_of(const QString& iso)
{
    Descriptor d;
    for (const QString& line : run("isoinfo", {"-d", "-i", iso}).split('\n')) {
        if (line.startsWith("Volume id: "))
            d.volume = line.mid(11).trimmed();
        else if (line.startsWith("Publisher id: "))
            d.publisher = line.mid(14).trimmed();
        else if (line.startsWith("Joliet with UCS level"))
            d.joliet = true;
        else if (line.startsWith("Rock Ridge signatures"))
            d.rock_ridge = true;
    }
    // udfinfo finds a UDF volume only where there is one.
    bool ok = false;
    const QString udf = run("udfinfo", {iso}, &ok);
    d.udf = ok && udf.contains("udfrev=");
    return d;
}

// The files of the image extracted by one reader, as contents_of gives them.
inline QMap<QString, QByteArray> extracted_by(const QString& reader, const QString& iso, const QString& dir)
{
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    if (reader == "xorriso")
        run("xorriso", {"-osirrox", "on", "-indev", "stdio:" + iso, "-extract", "/", dir});
    else
        run("7z", {"x", "-y", "-t" + reader, "-o" + dir, iso});
    return contents_of(dir);
}

// ---- the editor's tree ----

inline QStandardItem* child_named(QStandardItem* parent, const QString& text)
{
    for (int r = 0; parent && r < parent->rowCount(); ++r) {
        if (parent->child(r)->text() == text)
            return parent->child(r);
    }
    return nullptr;
}

inline void collect_lines(const QStandardItem* item, const QString& path, TreeLines& out)
{
    for (int r = 0; r < item->rowCount(); ++r) {
        const QStandardItem* child = item->child(r);
        const QString p = path + "/" + child->text();
        const bool dir = child->data(ItemKindRole).toString() == "folder";
        out << (dir ? "d " : "f ") + p;
        if (dir)
            collect_lines(child, p, out);
    }
}

// Where the bytes of each file of the tree come from: an added item's local
// source, or the same path below `original_dir` for an item read from the image.
inline void collect_expected(const QStandardItem* item, const QString& path, const QString& original_dir,
                             QMap<QString, QByteArray>& out)
{
    for (int r = 0; r < item->rowCount(); ++r) {
        const QStandardItem* child = item->child(r);
        const QString p = path + "/" + child->text();
        if (child->data(ItemKindRole).toString() == "folder") {
            out.insert(p, "<dir>");
            collect_expected(child, p, original_dir, out);
        } else if (child->data(ItemOriginRole).toString() == "added") {
            out.insert(p, sha_of(child->data(ItemPathRole).toString()));
        } else {
            out.insert(p, sha_of(original_dir + p));
        }
    }
}

// ---- the window ----

// The program's main window, as the start-up builds it, with every prompt
// answered from a script. Shown, so that clicks and keys reach it as a user's do.
class Editor {
public:
    Editor()
    {
        auto scripted = std::make_unique<ScriptedPrompts>();
        prompts = scripted.get();
        window.events_handler->set_prompt_service(std::move(scripted));
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("main window not exposed");
        // Keys reach the window's shortcuts only while it is the active window, as on a desktop.
        activate();
    }

    MyMainWindow window;
    ScriptedPrompts* prompts = nullptr;

    void activate()
    {
        QApplication::setActiveWindow(&window);
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("main window not active");
    }

    EventsHandler* handler() const { return window.events_handler; }
    ExtTreeView* tree() const { return window.treeView; }
    ExtListView* list() const { return window.listView; }
    QStandardItem* root() const { return window.treeView->root_item; }

    QStandardItem* item(const QString& path) const
    {
        QStandardItem* it = root();
        for (const QString& part : path.split('/', Qt::SkipEmptyParts))
            it = child_named(it, part);
        return it;
    }

    TreeLines tree_lines() const
    {
        TreeLines out;
        if (root())
            collect_lines(root(), QString(), out);
        out.sort();
        return out;
    }

    QMap<QString, QByteArray> expected_contents(const QString& original_dir = QString()) const
    {
        QMap<QString, QByteArray> out;
        if (root())
            collect_expected(root(), QString(), original_dir, out);
        return out;
    }

    QStringList status_texts() const
    {
        QStringList texts;
        for (QLabel* label : window.statusbar->findChildren<QLabel*>()) {
            if (!label->isHidden() && !label->text().isEmpty())
                texts << label->text();
        }
        return texts;
    }

    bool modified() const { return window.windowTitle().endsWith(" *"); }
};

// A click on a toolbar button, as a user makes it: only an enabled, visible
// button can be pressed. Returns false (and says why) otherwise.
inline bool press(QAbstractButton* button)
{
    if (!button->isVisible() || !button->isEnabled()) {
        qWarning("button '%s' cannot be pressed (visible %d, enabled %d)", qPrintable(button->text()),
                 button->isVisible(), button->isEnabled());
        return false;
    }
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    return true;
}

// A click on a row of the tree, as a user selects a folder or file.
inline void click_in_tree(Editor& e, QStandardItem* item)
{
    // A click into the window makes it the active one again after a dialog closed.
    if (QApplication::activeWindow() != &e.window)
        e.activate();
    QTreeView* tree = e.tree();
    const QModelIndex index =
        tree->model()->index(item->row(), 0, item->parent() ? item->parent()->index() : QModelIndex());
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        tree->expand(up);
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(index).center());
}

// Clicks on rows of the list (Ctrl held after the first), as a user picks several items.
inline void click_in_list(Editor& e, const QStringList& texts)
{
    if (QApplication::activeWindow() != &e.window)
        e.activate();
    QListView* list = e.list();
    bool first = true;
    for (const QString& text : texts) {
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            const QModelIndex index = list->model()->index(r, 0);
            if (index.data().toString() != text)
                continue;
            list->scrollTo(index);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier,
                              list->visualRect(index).center());
            first = false;
        }
    }
}

// Files and folders dragged from the desktop and dropped on a row of a view
// (or on its empty area when `index` is invalid): enter, move, drop, as the
// window system delivers them. Returns whether the view took the drop.
inline bool drop_on(QAbstractItemView* view, const QModelIndex& index, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    const QPoint at = index.isValid() ? view->visualRect(index).center() : QPoint(5, view->viewport()->height() - 5);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    return drop.isAccepted();
}

// The properties window the New and Properties commands show, or nullptr.
inline IsoInfoWindow* properties_window()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* win = qobject_cast<IsoInfoWindow*>(w); win && win->isVisible())
            return win;
    }
    return nullptr;
}

// Types into a line edit as a user does: everything selected, then the keys.
inline void type_into(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

inline void set_checked(QCheckBox* box, bool checked)
{
    if (box->isChecked() != checked)
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(4, box->height() / 2));
}

// Records the titles of the progress windows shown.
class ProgressTitles : public QObject {
public:
    ProgressTitles() { qApp->installEventFilter(this); }
    ~ProgressTitles() override { qApp->removeEventFilter(this); }
    QStringList titles;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (ev->type() == QEvent::Show) {
            if (auto* win = qobject_cast<ProgressWindow*>(obj))
                titles << win->windowTitle();
        }
        return false;
    }
};

// Answers Qt's real modal boxes as they come up, one gesture each, and
// records their titles; a box that comes after the script gets Escape.
class BoxAnswers : public QObject {
public:
    using Gesture = std::function<void(QWidget*)>;
    explicit BoxAnswers(QList<Gesture> gestures) : gestures_(std::move(gestures))
    {
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(20);
    }
    QStringList titles;

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || qobject_cast<ProgressWindow*>(modal) || modal == last_)
            return;
        last_ = modal;
        titles << modal->windowTitle();
        const Gesture gesture = gestures_.isEmpty() ? Gesture([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); })
                                                    : gestures_.takeFirst();
        gesture(modal);
    }
    QList<Gesture> gestures_;
    QTimer timer_;
    QPointer<QWidget> last_;
};

BoxAnswers::Gesture key(Qt::Key k)
{
    return [k](QWidget* box) { QTest::keyClick(box, k); };
}

BoxAnswers::Gesture click(QMessageBox::StandardButton button)
{
    return [button](QWidget* box) {
        auto* message_box = qobject_cast<QMessageBox*>(box);
        QVERIFY(message_box && message_box->button(button));
        message_box->button(button)->click();
    };
}

} // namespace e2e
