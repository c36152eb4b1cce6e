// The report viewer.
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

#include "common/Folders.h"
#include "common/Instances.h"
#include "common/LanguageTable.h"
#include "platform/qt/Encoding.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kex::Folders folders = kex::ComputeFolders();
  std::string error;
  if (!kex::CreateWorkFolders(folders, kex::FolderOwner::Viewer, &error)) {
    QMessageBox::critical(nullptr, "kex", kex::FromCp1252(error));
    return 1;
  }
  kex::InstanceLock lock;
  lock.Acquire(folders.WorkFolder);
  kex::LanguageTable language;
  if (!kex::LoadLanguageFile(folders.ProgramFolder, language)) {
    QMessageBox::critical(nullptr, kex::kLanguageErrorTitle, kex::kLanguageErrorText);
    return 1;
  }
  QMainWindow window;
  window.setWindowTitle(kex::FromCp1252(language(0)));
  window.resize(800, 600);
  window.show();
  int rc = app.exec();
  kex::CleanUpOnExit(folders, lock);
  return rc;
}
