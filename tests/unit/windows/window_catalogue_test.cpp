/*
 * Checks BuildWindowCatalogue against fake window and process sources. FakeWindows hands back a
 * fixed window list and FakeProcesses answers executable and product-name lookups from maps, so
 * each test fills those and then calls the builder. The fixture's SetUp registers readable
 * processes, processes with denied access and one whose executable has no product name, and tests
 * list windows that point at those pids. The expectations fix grouping by product name in order of
 * first appearance, which windows are left out, that rebuilding repeats the same result, and how
 * long and non-ASCII texts come out. A separate table-driven test covers DesktopEntryNameFor.
 */
#include "sender/windows/window_catalogue.h"

#include <gtest/gtest.h>

#include <map>

namespace tarnels {
namespace {

using platform::ProcessAccess;
using platform::TopLevelWindow;

struct FakeWindows : platform::WindowSystem {
  std::vector<TopLevelWindow> list;
  std::vector<TopLevelWindow> TopLevelWindows() override { return list; }
};

struct FakeProcesses : platform::ProcessInspector {
  std::map<uint32_t, platform::ProcessImage> images;  // missing pid: process gone
  std::map<std::string, std::string> products;        // executable -> product name
  // An unknown pid yields a default-constructed ProcessImage; the first test expects windows of
  // such a pid (99) to be left out.
  platform::ProcessImage Executable(uint32_t pid) override {
    auto it = images.find(pid);
    return it != images.end() ? it->second : platform::ProcessImage{};
  }
  // An executable with no entry gets an empty product name, which the first test expects to drop
  // the window (pid 40).
  std::string ProductName(const std::filesystem::path& exe) override {
    auto it = products.find(exe.string());
    return it != products.end() ? it->second : std::string();
  }
};

// Visible and enabled default to true, so tests pass flags only for the windows they expect to be
// excluded.
TopLevelWindow Window(unsigned long id, std::string title, uint32_t pid, bool visible = true, bool enabled = true) {
  TopLevelWindow w;
  w.id = id;
  w.title = std::move(title);
  w.pid = pid;
  w.visible = visible;
  w.enabled = enabled;
  return w;
}

class WindowCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    processes.images[10] = {ProcessAccess::kOk, "/usr/bin/editor"};
    processes.images[11] = {ProcessAccess::kOk, "/usr/bin/editor"};
    processes.images[20] = {ProcessAccess::kOk, "/opt/viewer/viewer"};
    processes.images[21] = {ProcessAccess::kOk, "/opt/viewer2/viewer-beta"};
    // Both denied processes have an empty path; the first test expects their windows pooled under
    // "Other", reported with the first pid, 30.
    processes.images[30] = {ProcessAccess::kDenied, {}};
    processes.images[31] = {ProcessAccess::kDenied, {}};
    processes.images[40] = {ProcessAccess::kOk, "/usr/bin/noname"};
    processes.products["/usr/bin/editor"] = "Text Editor";
    processes.products["/opt/viewer/viewer"] = "Viewer";
    processes.products["/opt/viewer2/viewer-beta"] = "Viewer";  // another program, same product name
  }
  FakeWindows windows;
  FakeProcesses processes;
};

// Of twelve windows, ids 3, 4, 5, 6, 13 and 14 are expected to be dropped. Ids 1 and 7 join under
// "Text Editor" across pids 10 and 11, and the group reports pid 10. Ids 2 and 8 join under
// "Viewer" despite having different executables. Groups follow first appearance: id 1, then 2,
// then 9.
TEST_F(WindowCatalogueTest, GroupsByProductNameInEnumerationOrder) {
  windows.list = {
      Window(1, "notes.txt", 10),
      Window(2, "Viewer one", 20),
      Window(3, "", 10),                    // no title
      Window(4, "Program Manager", 10),     // the shell's own window
      Window(5, "hidden", 10, false),       // not visible
      Window(6, "disabled", 10, true, false),
      Window(7, "todo.txt", 11),            // second process of the same program
      Window(8, "Viewer beta", 21),         // other program, same product name
      Window(9, "locked", 30),              // process cannot be inspected
      Window(12, "locked too", 31),
      Window(13, "exited", 99),             // process gone: left out
      Window(14, "unnamed", 40),            // no product name: left out
  };
  const auto catalogue = BuildWindowCatalogue(windows, processes);
  ASSERT_EQ(catalogue.size(), 3u);
  struct Expected {
    const char* product;
    uint32_t pid;
    std::vector<std::string> titles;
    std::vector<unsigned long> ids;
  };
  const Expected expected[] = {
      {"Text Editor", 10, {"notes.txt", "todo.txt"}, {1, 7}},
      {"Viewer", 20, {"Viewer one", "Viewer beta"}, {2, 8}},
      {"Other", 30, {"locked", "locked too"}, {9, 12}},
  };
  for (size_t i = 0; i < 3; ++i) {
    // Labels any failure below with the product of the group being checked.
    SCOPED_TRACE(expected[i].product);
    // STREQ compares the text of productName, not its address.
    EXPECT_STREQ(catalogue[i].productName, expected[i].product);
    EXPECT_EQ(catalogue[i].processId, expected[i].pid);
    EXPECT_EQ(catalogue[i].titles, expected[i].titles);
    EXPECT_EQ(catalogue[i].windows, expected[i].ids);
  }
}

// Windows 1 and 3 come from pids 10 and 11, both the editor, so the first group holds two titles.
TEST_F(WindowCatalogueTest, RebuildingGivesTheSameListWithoutRepeats) {
  windows.list = {Window(1, "a", 10), Window(2, "b", 20), Window(3, "c", 11)};
  const auto first = BuildWindowCatalogue(windows, processes);
  const auto second = BuildWindowCatalogue(windows, processes);
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].titles, second[i].titles);
    EXPECT_EQ(first[i].windows, second[i].windows);
  }
  // Together with the comparison above, this shows that the second build also yields 2 titles
  // rather than 4.
  EXPECT_EQ(first[0].titles.size(), 2u);
}

// A 300-character product name is expected to be cut to 255 characters and a 400-character title
// to 255 bytes.
TEST_F(WindowCatalogueTest, LongAndNonAsciiTextsAreBoundedAndConverted) {
  processes.products["/usr/bin/editor"] = std::string(300, 'P');
  windows.list = {Window(1, "文档 – 编辑器 ✓", 10), Window(2, std::string(400, 't'), 11)};
  const auto catalogue = BuildWindowCatalogue(windows, processes);
  ASSERT_EQ(catalogue.size(), 1u);
  EXPECT_EQ(std::string(catalogue[0].productName), std::string(255, 'P'));
  // GBK text; the check mark has no GBK form and becomes '?'. The dash does exist in GBK.
  EXPECT_EQ(catalogue[0].titles[0], "\xCE\xC4\xB5\xB5 \xA8\x43 \xB1\xE0\xBC\xAD\xC6\xF7 ?");
  EXPECT_EQ(catalogue[0].titles[1].size(), 255u);
}

// Expected behaviour: the Name of the [Desktop Entry] group is returned only when the first word
// of Exec matches, either as a bare file name against the executable's file name or as an exact
// full path. Quoted paths with spaces and CR LF line ends are accepted, and Hidden=true gives no
// name.
TEST(DesktopEntry, NameForExecutable) {
  struct Case {
    const char* what;
    const char* entry;
    const char* exe;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"exec by file name", "[Desktop Entry]\nName=Text Editor\nExec=gedit %U\n", "/usr/bin/gedit", "Text Editor"},
      {"exec by path, CR LF", "[Desktop Entry]\r\nExec=/opt/v/viewer --x\r\nName=Viewer\r\n", "/opt/v/viewer", "Viewer"},
      {"quoted exec", "[Desktop Entry]\nName=Q\nExec=\"/opt/my app/run\" %f\n", "/opt/my app/run", "Q"},
      {"other program", "[Desktop Entry]\nName=Other\nExec=vim\n", "/usr/bin/gedit", std::nullopt},
      {"name in another group only", "[Desktop Action new]\nName=New\n[Desktop Entry]\nExec=gedit\n", "/usr/bin/gedit",
       std::nullopt},
      {"hidden entry", "[Desktop Entry]\nName=H\nExec=gedit\nHidden=true\n", "/usr/bin/gedit", std::nullopt},
      {"path must match exactly", "[Desktop Entry]\nName=X\nExec=/usr/local/bin/gedit\n", "/usr/bin/gedit",
       std::nullopt},
  };
  // Streams the case label so a failure names the case.
  for (const Case& c : cases) EXPECT_EQ(platform::DesktopEntryNameFor(c.entry, c.exe), c.name) << c.what;
}

}  // namespace
}  // namespace tarnels
