/*
 * Carries out the start-up host's steps with the process-wide services and the main window.
 * RunMainWindow builds the window assembly on its own stack, routes tray messages from the
 * single-instance socket and termination requests to the controller, and runs the Qt event loop
 * between Start and Finish. The assembly is destroyed when the method returns.
 */
#include "app/program/qt_startup_host.h"

#include <QApplication>

#include "app/controller/termination_signals.h"
#include "app/program/program_main_window.h"
#include "app/services/analytics/usage_reporter.h"
#include "app/services/common/service_endpoints.h"
#include "app/services/http/gunzip.h"
#include "app/services/log/log_file.h"
#include "app/services/system/program_folder.h"
#include "app/ui/dialogs/splash_dlg.h"
#include "app/ui/main/vantrel_dlg.h"

namespace vantrel {

void QtStartupHost::InitUsageReporter() {
  services::InitUsageReporter();
  // Which online services this build or environment switched on, for whoever reads the log.
  CLogFile::WriteLine(services::ServiceAvailabilityText());
}

void QtStartupHost::LoadGzipLibrary() { services::LoadGzipLibrary(); }

void QtStartupHost::RunHelpPages() {
  // Its destruction stores "splash" = 0, however it was closed.
  ui::ServiceUsageEvents usage;
  ui::CSplashDlg guide(nullptr, &usage);
  guide.DoModal();
}

void QtStartupHost::ShutdownUsageReporter() { services::ShutdownUsageReporter(); }

void QtStartupHost::RunMainWindow() {
  ProgramMainWindow main_window(run_params_, WritableFilePath("touchfile"), &restart_);
  MainController& controller = main_window.controller();
  QObject* window = &main_window.view().window();
  // The view's window is the context object of both connections, so Qt drops them when the window
  // goes and runs the lambdas on its thread.
  QObject::connect(&instance_, &SingleInstance::trayMessage, window,
                   [&controller](int mouse_event) { controller.OnTrayMessage(mouse_event); });
  TerminationSignals termination;
  QObject::connect(&termination, &TerminationSignals::terminationRequested, window,
                   [&controller] { controller.ExitSequence(); });

  main_window.Start();
  QApplication::exec();
  // Finish runs once exec returns, while the controller still exists; the destructor's own call
  // then returns at once.
  main_window.Finish();
}

}  // namespace vantrel
