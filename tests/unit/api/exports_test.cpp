// The exported C interface as a caller sees it, where no network or display is
// involved: arguments out of range, and values before anything was set.
#include <gtest/gtest.h>

#include <vector>

#include "sender/api/tarnels.h"

namespace {

TEST(Exports, DiscoveryArgumentsOutOfRange) {
  // Nothing is browsed in unit tests, so the library's table is empty.
  CastDevice device{};
  EXPECT_EQ(getDeviceNum(), 0);
  EXPECT_FALSE(getCastDevice(0, &device));
  EXPECT_FALSE(getCastDevice(-5, &device));
  EXPECT_FALSE(getCastDevice(0, nullptr));
  std::vector<CastDevice> devices(3);
  getDeviceInfo(&devices);
  EXPECT_TRUE(devices.empty());
  getDeviceInfo(nullptr);
}

}  // namespace
