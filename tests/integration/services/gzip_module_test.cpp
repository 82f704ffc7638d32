// The gzip module through its C entry points, and GunzipText over it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/services/gzip/gzip_module.h"
#include "app/services/http/gunzip.h"
#include "test_gzip.h"

// Declared at global scope; gives the folder that gzip.so is loaded from.
std::string TestProgramFolder();

namespace vantrel::services {
namespace {

using testing_support::GzipWithZlib;

// NULs in the middle and at the end show that lengths, not C string ends, are used; the 200 lines
// make the text span many small calls.
std::string TextWithNuls() {
  std::string text = "first part";
  text += '\0';
  text += "after the NUL ";
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\n";
  text += std::string(3, '\0');
  text += "end";
  return text;
}

class GzipModule : public testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves every symbol at load, and RTLD_LOCAL keeps the module's symbols out of
    // global lookup.
    module_ = dlopen((TestProgramFolder() + "/gzip.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
    // All eight entry points must be exported, though the fixture keeps only the three that every
    // decompression test uses.
    for (const char* name : {"Decompress", "InitDecompression", "CreateDecompression", "DestroyDecompression",
                             "Compress", "InitCompression", "CreateCompression", "DestroyCompression"}) {
      EXPECT_NE(dlsym(module_, name), nullptr) << name;
    }
    decompress_ = reinterpret_cast<DecompressFn>(dlsym(module_, "Decompress"));
    create_ = reinterpret_cast<CreateDecompressionFn>(dlsym(module_, "CreateDecompression"));
    destroy_ = reinterpret_cast<DestroyDecompressionFn>(dlsym(module_, "DestroyDecompression"));
  }
  void TearDown() override {
    // A failed load in SetUp leaves module_ null, so it is closed only if it was loaded.
    if (module_ != nullptr) dlclose(module_);
  }

  void* module_ = nullptr;
  DecompressFn decompress_ = nullptr;
  CreateDecompressionFn create_ = nullptr;
  DestroyDecompressionFn destroy_ = nullptr;
};

TEST_F(GzipModule, OneCallYieldsEveryByteIncludingNuls) {
  const std::string text = TextWithNuls();
  const std::string packed = GzipWithZlib(text);
  void* context = nullptr;
  ASSERT_EQ(create_(&context, GZIP_FORMAT_GZIP), GZIP_OK);
  // 100 bytes more room than the text needs, so a single call can write all of it.
  std::vector<uint8_t> out(text.size() + 100);
  // Starting at -1 makes it visible if the call never sets them.
  int32_t used = -1, written = -1;
  EXPECT_EQ(decompress_(context, reinterpret_cast<const uint8_t*>(packed.data()), static_cast<int32_t>(packed.size()),
                        out.data(), static_cast<int32_t>(out.size()), &used, &written),
            GZIP_STREAM_END);
  // GZIP_STREAM_END with all input used means one call consumed the whole stream, trailer
  // included.
  EXPECT_EQ(used, static_cast<int32_t>(packed.size()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), static_cast<size_t>(written)), text);
  EXPECT_EQ(destroy_(context), GZIP_OK);
}

TEST_F(GzipModule, FurtherCallsContinueWhereTheLastStopped) {
  const std::string text = TextWithNuls();
  const std::string packed = GzipWithZlib(text);
  void* context = nullptr;
  ASSERT_EQ(create_(&context, GZIP_FORMAT_GZIP), GZIP_OK);
  std::string decoded;
  size_t offset = 0;
  int32_t result = GZIP_OK;
  // Input in 7-byte pieces, output room of 13 bytes per call.
  for (int calls = 0; calls < 100000 && result == GZIP_OK; ++calls) {
    // At most 7 bytes per call; at the end of the input the piece shrinks to 0.
    const int32_t piece = static_cast<int32_t>(std::min<size_t>(7, packed.size() - offset));
    uint8_t out[13];
    int32_t used = 0, written = 0;
    result = decompress_(context, reinterpret_cast<const uint8_t*>(packed.data()) + offset, piece, out, sizeof(out),
                         &used, &written);
    // Advancing by used, not by piece, offers any unread input again on the next call.
    offset += static_cast<size_t>(used);
    decoded.append(reinterpret_cast<char*>(out), static_cast<size_t>(written));
  }
  EXPECT_EQ(result, GZIP_STREAM_END);
  EXPECT_EQ(decoded, text);
  destroy_(context);
}

TEST_F(GzipModule, CompressRoundTripsThroughDecompress) {
  auto compress = reinterpret_cast<CompressFn>(dlsym(module_, "Compress"));
  auto create_compression = reinterpret_cast<CreateCompressionFn>(dlsym(module_, "CreateCompression"));
  auto destroy_compression = reinterpret_cast<DestroyCompressionFn>(dlsym(module_, "DestroyCompression"));
  std::string text(100000, '\0');
  // A fixed seed gives the same text every run, and four letters make it compressible.
  std::mt19937 random(7);
  for (char& c : text) c = static_cast<char>('a' + random() % 4);
  void* context = nullptr;
  ASSERT_EQ(create_compression(&context, GZIP_FORMAT_GZIP), GZIP_OK);
  std::string packed;
  uint8_t out[4096];
  int32_t used = 0, written = 0;
  size_t offset = 0;
  while (offset < text.size()) {
    // Feeds the unread rest of the text each time until all of it is used; every call must return
    // a non-negative code.
    ASSERT_GE(compress(context, reinterpret_cast<const uint8_t*>(text.data()) + offset,
                       static_cast<int32_t>(text.size() - offset), out, sizeof(out), &used, &written, 9),
              0);
    offset += static_cast<size_t>(used);
    packed.append(reinterpret_cast<char*>(out), static_cast<size_t>(written));
  }
  int32_t result = GZIP_OK;
  for (int calls = 0; calls < 1000 && result == GZIP_OK; ++calls) {
    // Calls with no input drain what is still buffered, until GZIP_STREAM_END or 1000 calls.
    result = compress(context, nullptr, 0, out, sizeof(out), &used, &written, 9);
    packed.append(reinterpret_cast<char*>(out), static_cast<size_t>(written));
  }
  ASSERT_EQ(result, GZIP_STREAM_END);
  destroy_compression(context);
  // The module's output must be a gzip stream that GunzipText decodes back to the text.
  EXPECT_EQ(GunzipText(packed), text);
}

TEST_F(GzipModule, BadArgumentsAreRefused) {
  int32_t used = 0, written = 0;
  uint8_t out[4] = {};
  // A null context, a negative length, and a null input with a positive length are all refused, as
  // is a null place for the new context.
  EXPECT_EQ(decompress_(nullptr, out, 1, out, 4, &used, &written), GZIP_ERROR_ARGUMENT);
  void* context = nullptr;
  ASSERT_EQ(create_(&context, GZIP_FORMAT_GZIP), GZIP_OK);
  EXPECT_EQ(decompress_(context, out, -1, out, 4, &used, &written), GZIP_ERROR_ARGUMENT);
  EXPECT_EQ(decompress_(context, nullptr, 5, out, 4, &used, &written), GZIP_ERROR_ARGUMENT);
  destroy_(context);
  EXPECT_EQ(create_(nullptr, GZIP_FORMAT_GZIP), GZIP_ERROR_ARGUMENT);
}

TEST(GunzipText, DecodesTheWholeBody) {
  const std::string text = TextWithNuls();
  EXPECT_EQ(GunzipText(GzipWithZlib(text)), text);
  // Far beyond ten times the compressed size.
  const std::string zeros(4 * 1024 * 1024, '\0');
  const std::string packed = GzipWithZlib(zeros);
  // 4 MiB of zeros compress to less than a tenth of their size, so GunzipText must not stop at ten
  // times its input.
  ASSERT_LT(packed.size() * 10, zeros.size());
  EXPECT_EQ(GunzipText(packed), zeros);
  // The gzip of an empty text decodes to an empty text, whereas an empty input is an error.
  EXPECT_EQ(GunzipText(GzipWithZlib("")), "");
}

TEST(GunzipText, CorruptTruncatedOrOversizedBodiesAreErrors) {
  const std::string packed = GzipWithZlib(TextWithNuls());
  EXPECT_EQ(GunzipText("not gzip at all"), std::nullopt);
  EXPECT_EQ(GunzipText(""), std::nullopt);
  EXPECT_EQ(GunzipText(packed.substr(0, packed.size() / 2)), std::nullopt);
  // Cutting the last byte leaves the 8-byte trailer incomplete.
  EXPECT_EQ(GunzipText(packed.substr(0, packed.size() - 1)), std::nullopt);  // trailer cut
  std::string flipped = packed;
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
  EXPECT_EQ(GunzipText(flipped), std::nullopt);
  std::string bad_crc = packed;
  // In a gzip stream the last 8 bytes are the CRC-32 and then the size, so size-6 lies inside the
  // CRC.
  bad_crc[bad_crc.size() - 6] = static_cast<char>(bad_crc[bad_crc.size() - 6] ^ 1);
  EXPECT_EQ(GunzipText(bad_crc), std::nullopt);
  // A bomb stops at the limit instead of filling memory.
  EXPECT_EQ(GunzipText(GzipWithZlib(std::string(1 << 20, 'x')), 1000), std::nullopt);
}

TEST(LoadGzipLibrary, MissingModuleKeepsTheLoadedOne) {
  // A failed load returns false, and GunzipText keeps using the module that is already loaded.
  EXPECT_FALSE(LoadGzipLibrary("/nonexistent-folder"));
  EXPECT_EQ(GunzipText(GzipWithZlib("still works")), "still works");
}

}  // namespace
}  // namespace vantrel::services
