// The file chooser's filter texts as Qt name filters, and names typed without
// an extension in a real chooser.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "gui/gui_fixture.h"
#include "platform/file_dialog.h"
#include "qt/qt_file_dialog_host.h"

namespace quorix {
namespace {

TEST(QtNameFilters, TitleAndPatternPairs) {
  const struct {
    const char* filter;
    QStringList expected;
  } cases[] = {
      {"config File (*.cfg)|*.cfg||", {"config File (*.cfg)"}},
      {"hex File (*.hex)|*.hex|All files (*)|*||", {"hex File (*.hex)", "All files (*)"}},
      {"Images|*.bin;*.img|All|*.*||", {"Images (*.bin *.img)", "All (*.*)"}},
      {"", {}},
      {"dangling title", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(QtNameFilters(c.filter), c.expected) << c.filter;
}

TEST(DefaultSuffix, IsWhatFollowsTheLastDotWithoutWildcards) {
  const struct {
    const char* text;
    const char* suffix;
  } cases[] = {{"Default.cfg", "cfg"}, {"*.cfg", "cfg"}, {"*.hex", "hex"},
               {"cfg", "cfg"},         {"", ""},         {"*.*", ""}};
  for (const auto& c : cases) EXPECT_EQ(DefaultSuffix(c.text), c.suffix) << c.text;
}

// Types a name into the chooser that opens next and presses its accept button;
// anything still open a moment later (a "not found" box, the chooser) is closed.
class TypedChooser : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    std::string pattern = (std::filesystem::temp_directory_path() / "quorix-fd-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // typed is a name in the test's folder, given with the folder's path.
  std::optional<std::string> RunTyping(FileDialogRequest request, const std::string& name) {
    const QString typed = QString::fromStdString((dir_ / name).string());
    QTimer::singleShot(0, [typed] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(typed);
      QMetaObject::invokeMethod(dialog, "accept");
    });
    QTimer::singleShot(500, [] {
      for (int i = 0; i < 4 && QApplication::activeModalWidget(); ++i) {
        QWidget* w = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(w)) box->done(QMessageBox::Ok);
        if (auto* dialog = qobject_cast<QFileDialog*>(w)) dialog->reject();
        QApplication::processEvents();
      }
    });
    return QtFileDialogHost().Run(request);
  }

  std::filesystem::path dir_;
};

TEST_F(TypedChooser, SaveAsAndLoadAddDotCfgToANameWithoutOne) {
  FileDialogRequest save;
  save.kind = FileDialogKind::Save;
  save.filter = "config File (*.cfg)|*.cfg||";
  save.initialName = "*.cfg";
  save.defaultExtension = "Default.cfg";
  EXPECT_EQ(RunTyping(save, "myset"), (dir_ / "myset.cfg").string());

  std::ofstream(dir_ / "load1.cfg").put('x');
  FileDialogRequest load;
  load.filter = save.filter;
  load.initialName = "monitor.cfg";
  load.defaultExtension = "*.cfg";
  load.mustExist = true;
  EXPECT_EQ(RunTyping(load, "load1"), (dir_ / "load1.cfg").string());
}

}  // namespace
}  // namespace quorix
