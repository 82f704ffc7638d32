#include "receiver/volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace receiver {
namespace {

TEST(VolumeGain, MapsTheSendersDecibelsToASampleGain) {
  struct Case {
    float decibels;
    float gain;
  };
  const Case cases[] = {
      {0.0f, 1.0f},           // loudest
      {12.0f, 1.0f},          // above full scale is still full scale, never amplified
      {-6.0f, 0.501187f},     // half the amplitude, near enough
      {-20.0f, 0.1f},
      {-30.0f, 0.0316228f},   // quietest audible
      {-100.0f, 0.0316228f},  // between quietest and silent: quietest
      {-144.0f, 0.0f},        // silent
      {-std::numeric_limits<float>::infinity(), 0.0f},
      {std::numeric_limits<float>::infinity(), 1.0f},
  };
  for (const Case& c : cases) {
    const auto gain = VolumeGain(c.decibels);
    ASSERT_TRUE(gain.has_value()) << c.decibels;
    EXPECT_NEAR(*gain, c.gain, 1e-5) << c.decibels;
  }
}

TEST(VolumeGain, NotANumberLeavesTheGainAlone) {
  EXPECT_FALSE(VolumeGain(std::nanf("")).has_value());
}

}  // namespace
}  // namespace receiver
