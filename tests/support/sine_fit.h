// Test helper: how well a recording matches a pure tone.
#pragma once

#include <cmath>
#include <vector>

namespace testsupport {

// SNR (dB) of the best least-squares sine of the given frequency in samples:
// the fitted sine is the signal, the rest is noise.
inline double SineSnr(const std::vector<float>& samples, double frequency, double rate) {
  double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const double phase = 2 * M_PI * frequency * static_cast<double>(i) / rate;
    const double s = std::sin(phase), c = std::cos(phase);
    ss += s * s, cc += c * c, sc += s * c, ys += samples[i] * s, yc += samples[i] * c;
  }
  const double det = ss * cc - sc * sc;
  if (det == 0) return -100;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  double signal = 0, noise = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const double phase = 2 * M_PI * frequency * static_cast<double>(i) / rate;
    const double fit = a * std::sin(phase) + b * std::cos(phase);
    signal += fit * fit;
    noise += (samples[i] - fit) * (samples[i] - fit);
  }
  return noise > 0 ? 10 * std::log10(signal / noise) : 200;
}

}  // namespace testsupport
