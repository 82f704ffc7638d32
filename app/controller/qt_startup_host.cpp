#include "app/controller/qt_startup_host.h"

#include <QApplication>

#include "app/controller/plain_main_window.h"
#include "app/controller/tarnels_library.h"
#include "app/controller/termination_signals.h"
#include "app/services/system/program_folder.h"

namespace vantrel {

void QtStartupHost::RunHelpPages() {
  // The help pages come with the skinned dialogs; their closing stores
  // "splash" = 0. Until they exist the flag stays as it is.
}

void QtStartupHost::RunMainWindow() {
  PlainMainWindow window;
  TarnelsLibrary library;
  MainController controller(window, library, run_params_, WritableFilePath("touchfile"));
  window.SetController(&controller);

  QObject::connect(&instance_, &SingleInstance::trayMessage, &window,
                   [&controller](int mouse_event) { controller.OnTrayMessage(mouse_event); });
  TerminationSignals termination;
  QObject::connect(&termination, &TerminationSignals::terminationRequested, &window, [&controller, &window] {
    if (!window.ended()) controller.ExitSequence();
  });

  controller.OnInitDialog();
  window.show();
  QApplication::exec();
  controller.OnTeardown();
}

}  // namespace vantrel
