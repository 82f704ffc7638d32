// Paint cost of the skinned main window, in CPU milliseconds per paint:
//   hover  the pointer moves between two buttons; the window repaints what changed
//   full   every control's back buffer is stale; the whole window repaints
//   blend  the whole window repaints from ready buffers (composition only)
// and how many back buffers a hover redraws. Last line: name=value pairs,
// ratios first (each against the full repaint measured in the same run).
#include <QApplication>
#include <QMouseEvent>
#include <cstdio>
#include <ctime>
#include <functional>

#include "app/ui/art/fonts.h"
#include "app/ui/controls/control_base.h"
#include "app/ui/main/vantrel_dlg.h"

namespace {

using namespace vantrel::ui;

double CpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

int TotalRedraws(const CvantrelDlg& window) {
  int total = 0;
  window.surface().ForEach([&total](CControlBase& control) { total += control.redraw_count(); });
  return total;
}

void Move(QWidget& window, const QPoint& point) {
  QMouseEvent move(QEvent::MouseMove, point, window.mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &move);
}

// Best of `rounds` averages of `iterations` runs of `step`, in CPU ms.
double Measure(int rounds, int iterations, const std::function<void(int)>& step) {
  double best = 1e9;
  for (int round = 0; round < rounds; ++round) {
    const double start = CpuMs();
    for (int i = 0; i < iterations; ++i) step(i);
    best = std::min(best, (CpuMs() - start) / iterations);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  InstallFontAliases();
  QApplication application(argc, argv);
  CvantrelDlg window;
  window.Open();
  window.SetReceivers({{QStringLiteral("客厅的电视"), QStringLiteral("192.168.1.30"), 0},
                       {QStringLiteral("卧室的电视"), QStringLiteral("192.168.1.31"), 0},
                       {QStringLiteral("书房的投影仪"), QStringLiteral("192.168.1.42"), 0}},
                      0);
  QApplication::processEvents();
  window.repaint();

  const QPoint targets[2] = {window.GetControlRect(main_control::kCast).center(),
                             window.GetControlRect(main_control::kPhoneSettings).center()};
  constexpr int kRounds = 5, kIterations = 200;
  int hover_redraws = 0;
  const double hover_ms = Measure(kRounds, kIterations, [&](int i) {
    const int before = TotalRedraws(window);
    Move(window, targets[i % 2]);
    window.repaint(window.GetControlRect(main_control::kCast) | window.GetControlRect(main_control::kPhoneSettings));
    hover_redraws = TotalRedraws(window) - before;
  });
  Move(window, QPoint(190, 200));
  const double full_ms = Measure(kRounds, kIterations / 4, [&](int) {
    window.surface().ForEach([](CControlBase& control) { control.Invalidate(); });
    window.repaint();
  });
  const double blend_ms = Measure(kRounds, kIterations / 4, [&](int) { window.repaint(); });

  std::printf("hover repaint: %.3f ms CPU per paint, %d back buffers redrawn per hover change\n", hover_ms, hover_redraws);
  std::printf("full repaint (every buffer redrawn): %.3f ms CPU per paint\n", full_ms);
  std::printf("full repaint from ready buffers: %.3f ms CPU per paint\n", blend_ms);
  std::printf("hover_vs_full_ratio=%.4f blend_vs_full_ratio=%.4f hover_ms=%.3f full_ms=%.3f blend_ms=%.3f "
              "hover_buffers_redrawn=%d window=%dx%d\n",
              hover_ms / full_ms, blend_ms / full_ms, hover_ms, full_ms, blend_ms, hover_redraws, window.width(),
              window.height());
  return 0;
}
