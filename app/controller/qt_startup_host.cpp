#include "app/controller/qt_startup_host.h"

#include <QApplication>

#include "app/controller/program_main_window.h"
#include "app/controller/termination_signals.h"
#include "app/services/system/program_folder.h"

namespace vantrel {

void QtStartupHost::RunHelpPages() {
  // The help pages come with the skinned dialogs; their closing stores
  // "splash" = 0. Until they exist the flag stays as it is.
}

void QtStartupHost::RunMainWindow() {
  ProgramMainWindow main_window(run_params_, WritableFilePath("touchfile"));
  MainController& controller = main_window.controller();
  QObject::connect(&instance_, &SingleInstance::trayMessage, &main_window.window(),
                   [&controller](int mouse_event) { controller.OnTrayMessage(mouse_event); });
  TerminationSignals termination;
  QObject::connect(&termination, &TerminationSignals::terminationRequested, &main_window.window(),
                   [&controller] { controller.ExitSequence(); });

  main_window.Start();
  QApplication::exec();
  main_window.Finish();
}

}  // namespace vantrel
