#include "app/controller/qt_startup_host.h"

#include <QApplication>

#include "app/controller/help_pages_dialog.h"
#include "app/controller/plain_main_window.h"
#include "app/controller/tarnels_library.h"
#include "app/controller/termination_signals.h"
#include "app/services/analytics/usage_reporter.h"
#include "app/services/common/service_endpoints.h"
#include "app/services/http/gunzip.h"
#include "app/services/log/log_file.h"
#include "app/services/system/program_folder.h"

namespace vantrel {

void QtStartupHost::InitUsageReporter() {
  services::InitUsageReporter();
  // Which online services this build or environment switched on, for whoever reads the log.
  CLogFile::WriteLine(services::ServiceAvailabilityText());
}

void QtStartupHost::LoadGzipLibrary() { services::LoadGzipLibrary(); }

void QtStartupHost::RunHelpPages() {
  // Its destruction stores "splash" = 0, however it was closed.
  HelpPagesDialog help;
  help.exec();
}

void QtStartupHost::ShutdownUsageReporter() { services::ShutdownUsageReporter(); }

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
