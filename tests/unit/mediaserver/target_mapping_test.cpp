/*
 * Checks path normalization, the "inside a root" test and target mapping against tables of inputs
 * and expected results. MapTargetTest builds a real folder tree for the mapping cases. The tree
 * has a media root with hidden entries, and symlinks that stay inside, leave the root, point to
 * hidden files or point to themselves. A sibling folder media2 shares the root's name prefix. Each
 * mapping case checks the status (0 for success, 400 or 404); only successful cases also check the
 * resolved path, the folder flag, the leftover path_info and the hidden flag.
 */
#include "app/mediaserver/target_mapping.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/unit/mediaserver/temp_tree.h"

namespace mediaserver {
namespace {

TEST(NormalizePath, Table) {
  // Repeated slashes, "." and ".." collapse, and ".." above the root clamps to "/", so
  // "/a/b/../../.." gives "/". Names like "..." and "..b" are ordinary components. Relative paths,
  // empty paths, an embedded NUL and a 5001-character path give nullopt. The NUL case uses the
  // length-4 constructor because a plain literal would end at the NUL.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/a/b", "/a/b"},          {"/a//b/", "/a/b"},     {"/a/./b", "/a/b"},   {"/a/../b", "/b"},
      {"/../../x", "/x"},        {"/", "/"},             {"/a/..", "/"},       {"/a/b/../../..", "/"},
      {"/a/...", "/a/..."},      {"/a/..b", "/a/..b"},   {"relative", std::nullopt},
      {"", std::nullopt},        {std::string("/a\0b", 4), std::nullopt},
      {"/" + std::string(5000, 'x'), std::nullopt},
  };
  // Streaming the input path into the failure message names the failing row.
  for (const auto& [path, normalized] : cases) EXPECT_EQ(NormalizePath(path), normalized) << path;
}

// Containment works on whole path components: "/media2/a" and "/medi" share text with "/media" but
// are not inside it. A path counts as inside itself, and "/" contains every absolute path.
TEST(IsInside, Table) {
  EXPECT_TRUE(IsInside("/media", "/media"));
  EXPECT_TRUE(IsInside("/media/a", "/media"));
  EXPECT_FALSE(IsInside("/media2/a", "/media"));
  EXPECT_FALSE(IsInside("/medi", "/media"));
  EXPECT_TRUE(IsInside("/anything", "/"));
}

class MapTargetTest : public ::testing::Test {
 protected:
  // The links cover each way out of or within the root: escape and escape-file point outside by
  // absolute path, rel-link leaves by a relative "..", inside-link and to-hidden stay inside, and
  // loop never resolves.
  void SetUp() override {
    tree_.Write("media/movie.mp4", "movie");
    tree_.Write("media/sub/clip.mkv", "clip");
    tree_.Write("media/.hidden/x.mp4", "x");
    tree_.Write("media/.dotfile", "d");
    tree_.Write("outside/secret.txt", "secret");
    // Link puts the symlink at the first path and points it at the second, so these absolute
    // destinations are built with tree_.Path.
    tree_.Link("media/escape", tree_.Path("outside"));
    tree_.Link("media/escape-file", tree_.Path("outside/secret.txt"));
    tree_.Link("media/inside-link", tree_.Path("media/sub/clip.mkv"));
    tree_.Link("media/rel-link", "../outside/secret.txt");
    tree_.Link("media/to-hidden", ".hidden/x.mp4");
    // "loop" points at its own name, so resolving it never reaches a real file; the table expects
    // 404 for it.
    tree_.Link("media/loop", "loop");
    tree_.Write("media2/other.mp4", "other");
    root_ = tree_.Path("media");
  }

  testing::TempTree tree_;
  std::string root_;
};

TEST_F(MapTargetTest, Table) {
  // status 0 means success; the remaining fields are compared only in that case, and path is
  // relative to the temporary tree.
  struct Case {
    std::string target;
    int status;
    std::string path;  // relative to the tree, for status 0
    bool is_folder;
    std::string path_info;
    bool hidden;
  };
  // "/movie.mp4/extra/more" stops at the first existing non-folder and keeps the rest as path_info
  // "/extra/more". "/to-hidden" is hidden because its destination lies under ".hidden", although
  // the link's own name has no dot. Escaping by "..", by a link or by a sibling prefix gives 400,
  // while a missing name gives 404.
  const Case cases[] = {
      {"/movie.mp4", 0, "media/movie.mp4", false, "", false},
      {"//movie.mp4", 0, "media/movie.mp4", false, "", false},
      {"/sub/../movie.mp4", 0, "media/movie.mp4", false, "", false},
      {"/", 0, "media", true, "", false},
      {"", 0, "media", true, "", false},
      {"/sub", 0, "media/sub", true, "", false},
      {"/sub/clip.mkv", 0, "media/sub/clip.mkv", false, "", false},
      {"/movie.mp4/extra/more", 0, "media/movie.mp4", false, "/extra/more", false},
      {"/inside-link", 0, "media/sub/clip.mkv", false, "", false},
      {"/.dotfile", 0, "media/.dotfile", false, "", true},
      {"/.hidden/x.mp4", 0, "media/.hidden/x.mp4", false, "", true},
      {"/to-hidden", 0, "media/.hidden/x.mp4", false, "", true},
      {"/missing.mp4", 404, "", false, "", false},
      {"/sub/missing/deeper", 404, "", false, "", false},  // first existing is a folder
      {"/loop", 404, "", false, "", false},
      {"/../outside/secret.txt", 400, "", false, "", false},
      {"/sub/../../outside/secret.txt", 400, "", false, "", false},
      {"/../media2/other.mp4", 400, "", false, "", false},  // a sibling sharing the prefix
      {"/escape/secret.txt", 400, "", false, "", false},
      {"/escape-file", 400, "", false, "", false},
      {"/rel-link", 400, "", false, "", false},
      {"movie.mp4", 400, "", false, "", false},  // no leading "/": names "mediamovie.mp4"
      {std::string("/movie.mp4\0.txt", 15), 400, "", false, "", false},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE attaches the target to every failing expectation in this iteration, including
    // the NUL-bearing one.
    SCOPED_TRACE(c.target);
    const MappedTarget mapped = MapTarget(root_, c.target);
    EXPECT_EQ(mapped.status, c.status);
    // Failed mappings are judged on status alone; their other fields are not compared.
    if (c.status != 0) continue;
    // The expected path is the resolved file, so "/inside-link" must yield media/sub/clip.mkv
    // rather than the link itself.
    EXPECT_EQ(mapped.path, tree_.Path(c.path));
    EXPECT_EQ(mapped.is_folder, c.is_folder);
    EXPECT_EQ(mapped.path_info, c.path_info);
    EXPECT_EQ(mapped.hidden, c.hidden);
  }
}

// An empty root is refused with 400 even for an empty target, while a root folder that does not
// exist gives 404.
TEST_F(MapTargetTest, EmptyOrMissingRoot) {
  EXPECT_EQ(MapTarget("", "/movie.mp4").status, 400);
  EXPECT_EQ(MapTarget("", "").status, 400);
  EXPECT_EQ(MapTarget(tree_.Path("gone"), "/movie.mp4").status, 404);
}

// With the root given through a symlink to media, normal targets still map, and both the link
// escape and the ".." escape are still refused with 400.
TEST_F(MapTargetTest, RootThroughALinkStillConfinesTargets) {
  tree_.Link("media-link", root_);
  EXPECT_EQ(MapTarget(tree_.Path("media-link"), "/movie.mp4").status, 0);
  EXPECT_EQ(MapTarget(tree_.Path("media-link"), "/escape/secret.txt").status, 400);
  EXPECT_EQ(MapTarget(tree_.Path("media-link"), "/../outside/secret.txt").status, 400);
}

}  // namespace
}  // namespace mediaserver
