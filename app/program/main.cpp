// vantrelpc: the desktop casting program.
#include <QApplication>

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
  // Everything of the program has ended and is saved. The casting engine
  // stops its own threads in order when the process's statics go.
  return status;
}
