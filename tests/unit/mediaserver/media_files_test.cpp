/*
 * Tests which file names count as media by their extension, and how a file name becomes part of a
 * URL.
 */
#include "app/mediaserver/media_files.h"

#include <gtest/gtest.h>

namespace mediaserver {
namespace {

TEST(MediaFiles, NamesByExtension) {
  // Only the extension after the last dot of the last path part counts, in any letter case. A name
  // that is only a dot and an extension, a trailing dot, or a dot in a folder name does not make a
  // media file.
  const std::pair<const char*, bool> cases[] = {
      {"movie.mp4", true},      {"MOVIE.MP4", true},       {"/a/b/song.Mp3", true},  {"clip.m2ts", true},
      {"audio.mka", true},      {"first.avi", true},       {"notes.txt", false},     {"id_rsa", false},
      {".mp4", false},          {"movie.mp4.txt", false},  {"archive.mp4/x", false}, {"mp4", false},
      {"", false},              {"movie.", false},         {"a.b/c", false},
  };
  for (const auto& [name, media] : cases) EXPECT_EQ(IsMediaFileName(name), media) << name;
  EXPECT_EQ(MediaFileExtensions().size(), 68u);
}

TEST(MediaFiles, UrlOfAFileName) {
  // UTF-8 bytes and the characters # ? % & + are percent-encoded with upper-case hex, while ~ _ -
  // stay as they are.
  EXPECT_EQ(UrlEncodePart("my clip 视频.mp4"), "my%20clip%20%E8%A7%86%E9%A2%91.mp4");
  EXPECT_EQ(UrlEncodePart("a#b?c%d&e+f~g_h-i"), "a%23b%3Fc%25d%26e%2Bf~g_h-i");
  EXPECT_EQ(MediaFileUrl("192.168.1.20", "8881", "my clip.mp4"), "http://192.168.1.20:8881/my%20clip.mp4");
}

}  // namespace
}  // namespace mediaserver
