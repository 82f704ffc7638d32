// vantrelpc: the desktop casting program.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/controller/qt_startup_host.h"
#include "app/controller/run_params.h"
#include "app/services/system/program_folder.h"

int main(int argc, char** argv) {
  int status = 0;
  {
    // Process start: the run-parameter file is fixed now and the map is empty.
    vantrel::RunParams run_params(vantrel::WritableFilePath(vantrel::kRunParamsFileName));
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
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
