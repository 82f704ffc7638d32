#include "sender/mirror/frame_converter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tarnels::mirror {
namespace {

using platform::FrameView;
using platform::RowBand;

// A packed BGRX picture filled by a function of (x, y).
struct Packed {
  int width, height;
  std::vector<uint8_t> pixels;
  Packed(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4) {}
  void Fill(int top, int bottom, uint32_t seed) {
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < width; ++x) {
        uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
        p[0] = static_cast<uint8_t>(x * 3 + seed);
        p[1] = static_cast<uint8_t>(y * 5 + seed * 7);
        p[2] = static_cast<uint8_t>((x ^ y) + seed * 13);
        p[3] = 0;
      }
  }
  FrameView View(std::vector<RowBand> changed, AVPixelFormat format = AV_PIX_FMT_BGR0) const {
    FrameView view;
    view.data = pixels.data();
    view.stride = width * 4;
    view.width = width;
    view.height = height;
    view.format = format;
    view.changed = std::move(changed);
    return view;
  }
};

bool SamePicture(const I420Picture& a, const I420Picture& b) {
  for (int plane = 0; plane < 3; ++plane) {
    const int rows = plane == 0 ? a.height() : (a.height() + 1) / 2;
    const int bytes = plane == 0 ? a.width() : (a.width() + 1) / 2;
    for (int row = 0; row < rows; ++row)
      if (std::memcmp(a.plane(plane) + row * a.stride(plane), b.plane(plane) + row * b.stride(plane), bytes) != 0)
        return false;
  }
  return true;
}

TEST(FrameConverter, ConvertingOnlyTheChangedRowsGivesTheWholeConversion) {
  Packed screen(320, 240);
  screen.Fill(0, 240, 1);
  auto incremental = FrameConverter::Create(320, 240);
  ASSERT_NE(incremental, nullptr);
  ASSERT_TRUE(incremental->Convert(screen.View({})));  // first picture: converted whole whatever it says
  EXPECT_EQ(incremental->changed(), (std::vector<RowBand>{{0, 240}}));

  // Odd band edges: chroma rows pair luma rows, so the band grows to even rows.
  screen.Fill(51, 97, 2);
  screen.Fill(200, 201, 3);
  ASSERT_TRUE(incremental->Convert(screen.View({{51, 97}, {200, 201}})));
  EXPECT_EQ(incremental->changed(), (std::vector<RowBand>{{50, 98}, {200, 202}}));

  auto whole = FrameConverter::Create(320, 240);
  ASSERT_TRUE(whole->Convert(screen.View({{0, 240}})));
  EXPECT_TRUE(SamePicture(incremental->picture(), whole->picture()));

  // Rows outside the reported bands are taken as unchanged.
  screen.Fill(0, 10, 4);
  ASSERT_TRUE(incremental->Convert(screen.View({})));
  EXPECT_TRUE(incremental->changed().empty());
  EXPECT_TRUE(SamePicture(incremental->picture(), whole->picture()));
}

TEST(FrameConverter, EachSlotCatchesUpWithChangesMadeWhileOthersWereWritten) {
  // Three slots written in turn, as the capture thread does while the
  // encoder holds another: whichever slot is written shows the whole
  // current screen, though each change was reported only once.
  Packed screen(256, 128);
  screen.Fill(0, 128, 1);
  auto converter = FrameConverter::Create(256, 128, 3);
  ASSERT_NE(converter, nullptr);
  ASSERT_TRUE(converter->Convert(screen.View({}), 0));
  const std::vector<std::pair<RowBand, int>> changes = {{{10, 20}, 1}, {{100, 128}, 2}, {{0, 4}, 0},
                                                        {{60, 61}, 0}, {{30, 90}, 2}, {{10, 12}, 1}};
  uint32_t seed = 2;
  for (const auto& [band, slot] : changes) {
    screen.Fill(band.top, band.bottom, seed++);
    ASSERT_TRUE(converter->Convert(screen.View({band}), slot));
    auto whole = FrameConverter::Create(256, 128);
    ASSERT_TRUE(whole->Convert(screen.View({{0, 128}})));
    EXPECT_TRUE(SamePicture(converter->picture(slot), whole->picture())) << "slot " << slot << " after rows "
                                                                         << band.top << ".." << band.bottom;
  }
}

TEST(FrameConverter, ColourOrderAndSizeChangesAreFollowed) {
  // Pure red in each packed layout gives the same YUV.
  struct Case {
    AVPixelFormat format;
    uint8_t red_at;
  };
  for (const Case c : {Case{AV_PIX_FMT_BGR0, 2}, Case{AV_PIX_FMT_BGRA, 2}, Case{AV_PIX_FMT_RGB0, 0},
                       Case{AV_PIX_FMT_RGBA, 0}}) {
    Packed red(64, 32);
    for (size_t i = 0; i < red.pixels.size(); i += 4) red.pixels[i + c.red_at] = 255;
    auto converter = FrameConverter::Create(64, 32);
    ASSERT_TRUE(converter->Convert(red.View({{0, 32}}, c.format)));
    const I420Picture& picture = converter->picture();
    EXPECT_NEAR(picture.plane(0)[0], 82, 2) << c.format;   // BT.601 limited range red
    EXPECT_NEAR(picture.plane(2)[0], 240, 2) << c.format;  // V
  }

  // A source whose size changes is scaled to the picture size each time.
  auto converter = FrameConverter::Create(160, 120);
  for (const auto& [w, h] : {std::pair{320, 240}, std::pair{160, 120}, std::pair{640, 360}}) {
    Packed grey(w, h);
    std::memset(grey.pixels.data(), 128, grey.pixels.size());
    ASSERT_TRUE(converter->Convert(grey.View({})));
    EXPECT_EQ(converter->changed(), (std::vector<RowBand>{{0, 120}})) << w;
    EXPECT_NEAR(converter->picture().plane(0)[60 * converter->picture().stride(0) + 80], 126, 3) << w;
  }
  Packed planar(16, 16);
  EXPECT_FALSE(converter->Convert(planar.View({{0, 16}}, AV_PIX_FMT_YUV420P))) << "only packed 32-bit pictures";
}

}  // namespace
}  // namespace tarnels::mirror
