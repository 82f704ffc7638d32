// vantrelpc: the desktop casting program.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/controller/run_params.h"
#include "app/program/qt_startup_host.h"
#include "app/services/system/program_folder.h"
#include "app/services/system/system_info.h"
#include "app/ui/art/fonts.h"
#include "app/ui/host/dlg_base.h"

int main(int argc, char** argv) {
  int status = 0;
  {
    // Process start: the run-parameter file is fixed now and the map is empty.
    vantrel::RunParams run_params(vantrel::WritableFilePath(vantrel::kRunParamsFileName));
    // The interface's "Tahoma" must resolve to a face with the Chinese glyphs
    // before Qt reads the font list.
    if (!vantrel::ui::InstallFontAliases()) std::fprintf(stderr, "vantrelpc: fontconfig refused the font alias\n");
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationVersion(QString::fromStdString(vantrel::GetFileVersionText("/proc/self/exe")));
    QApplication::setWindowIcon(vantrel::ui::ProgramIcon());
    QApplication::setFont(vantrel::ui::UiFont(13));
    vantrel::QtStartupHost host(run_params);
    status = vantrel::RunProgram(host, run_params);
  }
  // Everything of the program has ended and is saved. The casting engine's
  // own process-wide objects are not torn down: some of its session and
  // discovery threads may still be finishing a stop that was just asked for,
  // and its static destructors join them in an order that can crash. The
  // process ends here instead; the system closes what is left.
  std::fflush(nullptr);
  std::_Exit(status);
}
