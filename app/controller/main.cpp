// vantrelpc: the desktop casting program.
#include <QApplication>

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
  // Everything of the program has ended and is saved. The casting engine
  // stops its own threads in order when the process's statics go.
  return status;
}
