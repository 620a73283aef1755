#include "E2eSupport.h"
using namespace e2e;
class Probe : public QObject { Q_OBJECT
private slots:
 void probe() {
  Editor e;
  e.prompts->open_file("Select ISO File", "/tmp/probe/probe.iso");
  QVERIFY(press(e.window.openButton));
  qInfo() << e.tree_lines();
  e.prompts->text("Create New Folder", "x");
  QVERIFY(press(e.window.createfolderButton));
  e.prompts->choice("Save Options", 1).save_file("Save ISO Image As", "/tmp/probe/saved.iso").information("Success");
  QVERIFY(press(e.window.saveButton));
  qInfo() << e.prompts->report();
  for (auto& s : e.prompts->shown) qInfo() << s.title << s.text;
 }
};
QTEST_MAIN(Probe)
#include "tst_e2e_probe.moc"
