/*
 * Tests MimeTypes, which maps file extensions to MIME types, filled from globs2-style text,
 * mime.types-style text, or the installed shared MIME database.
 */
#include "app/mediaserver/mime_types.h"

#include <gtest/gtest.h>

namespace mediaserver {
namespace {

TEST(MimeTypes, Globs2AndMimeTypesTexts) {
  MimeTypes types;
  // Lines are weight:type:glob. A line flagged cs, a comment, or a line without that shape is
  // skipped, and an extension already known keeps its first type.
  types.AddGlobs2(
      "# comment\n"
      "80:text/html:*.html\n"
      "50:video/mp4:*.mp4\n"
      "50:text/x-c++src:*.C:cs\n"          // case-sensitive: skipped
      "50:application/x-sharedlib:*.so.[0-9]*\n"
      "50:application/x-compressed-tar:*.tar.gz\n"
      "40:video/other:*.mp4\n"             // lower weight: the first type stays
      "50:text/x-readme:README\n"
      "broken line\n");
  // Each line is a type followed by extensions separated by spaces or tabs. Here mp4 keeps
  // video/mp4 from the globs text, and a type with no extensions adds nothing.
  types.AddMimeTypes(
      "# comment\n"
      "video/x-matroska\t\tmpv mkv\n"
      "video/ignored mp4\n"
      "application/no-extensions\n");
  // Lookup uses the extension of the last path part in any case. tar.gz, README, a file with no
  // extension and a trailing dot all give nullopt.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/m/movie.mp4", "video/mp4"},       {"/m/MOVIE.MP4", "video/mp4"},
      {"/m/a.b/clip.mkv", "video/x-matroska"}, {"/m/page.html", "text/html"},
      {"/m/archive.tar.gz", std::nullopt}, {"/m/src.C", std::nullopt},
      {"/m/README", std::nullopt},         {"/m.mp4/noext", std::nullopt},
      {"/m/trailing.", std::nullopt},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(types.ForFileName(name), type) << name;
}

TEST(MimeTypes, SystemDatabaseKnowsCommonMediaTypes) {
  const MimeTypes types = MimeTypes::LoadSystem();
  // Needs the shared MIME database to be installed on the host.
  ASSERT_GT(types.size(), 0u) << "no shared MIME database (install shared-mime-info or media-types)";
  EXPECT_EQ(types.ForFileName("a.mp4"), "video/mp4");
  EXPECT_EQ(types.ForFileName("a.mp3"), "audio/mpeg");
  EXPECT_EQ(types.ForFileName("a.mkv"), "video/x-matroska");
}

}  // namespace
}  // namespace mediaserver
