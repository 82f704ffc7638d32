// Screenshots of every window in its main states, rendered on the X server
// of the test environment and compared with the reviewed references in
// reference/. Two pictures match when at most 0.3% of their pixels differ
// perceptibly (CIE76 colour difference above 8, or alpha apart by more than
// 32). VANTREL_UI_WRITE_REFERENCES=1 writes the references instead
// (scripts/ui-references).
#include <QDir>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include "app/ui/demo/scenes.h"

namespace vantrel::ui {
namespace {

constexpr double kMaxDeltaE = 8.0;
constexpr int kMaxAlphaDelta = 32;
constexpr double kMaxDifferingShare = 0.003;

struct Lab {
  double l, a, b;
};

// Removes the sRGB gamma, maps linear RGB to XYZ, scales X and Z by the D65 white, then forms CIE
// L*a*b*. Alpha is ignored here and compared separately. White (255,255,255) gives r=g=b=1 and
// x≈y≈z≈1, so f=1 and Lab≈(100, 0, 0).
Lab ToLab(QRgb rgb) {
  const auto linear = [](int channel) {
    const double c = channel / 255.0;
    // Below 0.04045 the sRGB curve is a straight line; above it, a 2.4 power.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const double r = linear(qRed(rgb)), g = linear(qGreen(rgb)), b = linear(qBlue(rgb));
  const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  // Under 0.008856 a line replaces the cube root and meets it at the threshold. Black gives t=0,
  // f=16/116, and L=0.
  const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// Pixels that differ perceptibly, marked red on a faded copy of the reference.
int CountDifferences(const QImage& expected, const QImage& actual, QImage* diff) {
  *diff = expected.convertToFormat(QImage::Format_ARGB32);
  int differing = 0;
  for (int y = 0; y < expected.height(); ++y) {
    for (int x = 0; x < expected.width(); ++x) {
      // The caller asserts equal sizes first, so reading `actual` at the reference's coordinates
      // stays in range.
      const QRgb e = expected.pixel(x, y), a = actual.pixel(x, y);
      const Lab le = ToLab(e), la = ToLab(a);
      const double delta = std::sqrt(std::pow(le.l - la.l, 2) + std::pow(le.a - la.a, 2) + std::pow(le.b - la.b, 2));
      // Lab ignores alpha, so an opaque pixel and a transparent one of the same colour differ only
      // by this check.
      const bool differs = delta > kMaxDeltaE || std::abs(qAlpha(e) - qAlpha(a)) > kMaxAlphaDelta;
      if (differs) ++differing;
      // Matching pixels keep the reference colour at alpha 60, so the red marks stand out.
      diff->setPixel(x, y, differs ? qRgb(255, 0, 0) : qRgba(qRed(e), qGreen(e), qBlue(e), 60));
    }
  }
  return differing;
}

class ScreenshotTest : public ::testing::TestWithParam<QString> {};

TEST_P(ScreenshotTest, MatchesItsReference) {
  const QString name = GetParam();
  auto scene = BuildScene(name);
  ASSERT_NE(scene, nullptr);
  const QImage actual = scene->Render();
  ASSERT_FALSE(actual.isNull());
  const QString reference_path = QDir(QStringLiteral(VANTREL_UI_REFERENCE_DIR)).filePath(name + QStringLiteral(".png"));
  // Write mode saves the picture and skips, so nothing is compared.
  if (qEnvironmentVariableIntValue("VANTREL_UI_WRITE_REFERENCES") == 1) {
    ASSERT_TRUE(actual.save(reference_path));
    GTEST_SKIP() << "wrote " << reference_path.toStdString();
  }
  // A missing or unreadable file gives a null image, which the next assert reports.
  const QImage expected = QImage(reference_path).convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(expected.isNull()) << "no reference " << reference_path.toStdString()
                                  << " (scripts/ui-references writes them)";
  ASSERT_EQ(actual.size(), expected.size());
  QImage diff;
  const int differing = CountDifferences(expected, actual, &diff);
  // For 800×600 (480000 pixels), a 0.3% limit allows 1440 differing pixels; 1441 fails.
  const double share = static_cast<double>(differing) / (actual.width() * actual.height());
  if (share > kMaxDifferingShare) {
    // The actual picture and the diff are written to the temp folder only on failure, named after
    // the scene.
    const QString out = QDir::temp().filePath(QStringLiteral("vantrel-ui-%1").arg(name));
    actual.save(out + QStringLiteral("-actual.png"));
    diff.save(out + QStringLiteral("-diff.png"));
    ADD_FAILURE() << name.toStdString() << ": " << differing << " pixels differ (" << share * 100
                  << "%); see " << out.toStdString() << "-actual.png and -diff.png";
  }
}

std::string SceneTestName(const ::testing::TestParamInfo<QString>& info) {
  std::string name = info.param.toStdString();
  // GoogleTest parameter names may hold only letters, digits and underscores, so each '-' becomes
  // '_'.
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

// One test per name from SceneNames.
INSTANTIATE_TEST_SUITE_P(Windows, ScreenshotTest, ::testing::ValuesIn(SceneNames().toVector()), SceneTestName);

}  // namespace
}  // namespace vantrel::ui
