/*
 * Tests the folder listing page: SizeText for the size column, RenderListing for escaping of names
 * and links, and ReadFolder for which entries are read and in what order.
 */
#include "app/mediaserver/folder_listing.h"

#include <gtest/gtest.h>

#include "tests/unit/mediaserver/temp_tree.h"

namespace mediaserver {
namespace {

TEST(FolderListing, SizeText) {
  // Sizes are whole kibibytes rounded down: 5*1024*1024 bytes show as 5120K, and 0xFFFFFFFF shows
  // as 4194303K. Anything under 1024 shows as below 1K, and 2^32 bytes or more as above 4GB, with
  // the angle brackets written as HTML entities.
  const std::pair<ListingEntry, std::string> cases[] = {
      {{"d", true, 0, 0}, "  Folder"},
      {{"f", false, 0, 0}, "    &lt; 1K"},
      {{"f", false, 1023, 0}, "    &lt; 1K"},
      {{"f", false, 1024, 0}, "      1K"},
      {{"f", false, 5 * 1024 * 1024, 0}, "   5120K"},
      {{"f", false, 0xFFFFFFFFull, 0}, "4194303K"},
      {{"f", false, 0x100000000ull, 0}, "   &gt; 4GB"},
  };
  for (const auto& [entry, text] : cases) EXPECT_EQ(SizeText(entry), text) << entry.size_bytes;
}

TEST(FolderListing, NamesAreEscapedAndLinksEncoded) {
  const std::vector<ListingEntry> entries = {
      {"<script>&\"x\".mp4", false, 10, 0},
      {"a b#c?.mkv", false, 2048, 0},
      {"sub dir", true, 0, 0},
  };
  // In the link text names are HTML-escaped, and in href every unsafe byte is percent-encoded,
  // with a trailing slash for folders. The heading shows host and path as given, and the page ends
  // with CRLF.
  const std::string page = RenderListing("vantrel", "/my folder", entries);
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;&amp;&quot;x&quot;.mp4</a>"), std::string::npos);
  EXPECT_NE(page.find("href=\"/my%20folder/%3Cscript%3E%26%22x%22.mp4\""), std::string::npos);
  EXPECT_NE(page.find("href=\"/my%20folder/a%20b%23c%3F.mkv\""), std::string::npos);
  EXPECT_NE(page.find("href=\"/my%20folder/sub%20dir/\""), std::string::npos);
  EXPECT_NE(page.find("<h1>http://vantrel/my folder/</h1>"), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 2), "\r\n");
}

TEST(FolderListing, ReadFolderLeavesOutHiddenEntriesAndSorts) {
  testing::TempTree tree;
  tree.Write("b.mp4", "bb");
  tree.Write("a.mp4", "a");
  tree.Write(".secret", "s");
  tree.Folder("c");
  // Names starting with a dot are left out, and the rest come sorted by name with folders
  // included. A folder that does not exist gives an empty list.
  const std::vector<ListingEntry> entries = ReadFolder(tree.root());
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "a.mp4");
  EXPECT_EQ(entries[1].name, "b.mp4");
  EXPECT_EQ(entries[1].size_bytes, 2u);
  EXPECT_EQ(entries[2].name, "c");
  EXPECT_TRUE(entries[2].is_folder);
  EXPECT_TRUE(ReadFolder(tree.Path("missing")).empty());
}

}  // namespace
}  // namespace mediaserver
