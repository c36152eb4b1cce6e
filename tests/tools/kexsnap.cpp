// kexsnap REPORT PAGE ZOOM OUT.png: loads a report through the real loader
// and writes one page as a picture, for golden tests and for people. With
// PROGRAMDATA set, the viewer's settings (KEX.INI: listing profiles, the
// foot margin, the default paper) are read from the data folder there, as
// the viewer and the printing programs read them.
#include <QGuiApplication>
#include <cstdio>
#include <string>

#include "common/Folders.h"
#include "common/Numbers.h"
#include "common/ViewerSettings.h"
#include "tools/PagePng.h"
#include "tools/SnapSession.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: kexsnap REPORT PAGE ZOOM OUT.png\n");
    return 2;
  }
  // No window is shown: draw without a display unless told otherwise.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  kextest::SnapSession snap(kex::ProgramFolderOfExecutable());
  if (!qEnvironmentVariableIsEmpty("PROGRAMDATA")) kex::ReadViewerSettings(kex::DataFolder(), snap.settings);
  if (snap.Load(argv[1]) != kex::ActivationOutcome::Loaded) {
    std::fprintf(stderr, "kexsnap: %s was not loaded\n", argv[1]);
    return 1;
  }
  int32_t page = kex::ToWhole32(kex::NumberFromText(argv[2]));
  double zoom = kex::NumberFromText(argv[3]);
  if (zoom <= 0 || zoom > 3) {
    std::fprintf(stderr, "kexsnap: zoom %s is outside 0..3\n", argv[3]);
    return 2;
  }
  if (!snap.DrawPage(page, zoom)) {
    std::fprintf(stderr, "kexsnap: the report has %d pages; there is no page %s\n",
                 snap.session.PageCount(), argv[2]);
    return 1;
  }
  std::string error;
  if (!kextest::WritePagePng(snap.TakeImage(), argv[4], &error)) {
    std::fprintf(stderr, "kexsnap: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
