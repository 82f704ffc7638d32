/*
 * Lists the visible, enabled top-level windows, grouped by the product name of their process.
 * BuildWindowCatalogue walks the windows in the order the window system gives them and cuts each
 * title to 255 code points. It drops excluded titles, converts the rest with ToAnsi, and asks
 * ProductNameOf for the process's product name. A window with no product name is left out. A
 * window whose product name matches an existing entry joins that entry; any other window starts a
 * new entry.
 */
#include "sender/windows/window_catalogue.h"

#include <cstring>
#include <string>

#include "sender/core/log.h"
#include "sender/core/text.h"

namespace tarnels {
namespace {

constexpr size_t kMaxTitleCodePoints = 255;
constexpr size_t kMaxProductNameBytes = 255;

// The first `limit` code points of UTF-8 text (window titles are read with a
// bounded buffer).
std::string CutCodePoints(const std::string& text, size_t limit) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Every byte not of the form 10xxxxxx starts a code point, and the text is cut just before the
    // code point numbered limit+1. With limit 2 and "abc", the counts go 0, 1, 2, and at 'c' the
    // count equals 2, so the result is "ab".
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == limit) return text.substr(0, i);
  }
  return text;
}

// UTF-8 to the ANSI code page. Characters the code page lacks become '?', as
// the system conversion does, so a title is never lost for one character.
std::string ToAnsi(const std::string& utf8) {
  // The whole string is converted in one call first; only if that fails is each character
  // converted on its own.
  if (auto converted = Utf8ToGbk(utf8.c_str())) return converted.get();
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    size_t length = 1;
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The sequence length comes from the lead byte alone. A stray continuation byte is taken as a
    // one-byte character by itself.
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    // substr stops at the end of the string, so a truncated final sequence is passed to the
    // converter as it is.
    const std::string one = utf8.substr(i, length);
    auto converted = Utf8ToGbk(one.c_str());
    out += converted ? std::string(converted.get()) : std::string("?");
    i += length;
  }
  return out;
}

bool Excluded(const std::string& title) {
  for (const char* excluded : kExcludedTitles)
    if (title == excluded) return true;
  return false;
}

// Product name of the window's process; empty leaves the window out.
std::string ProductNameOf(const platform::TopLevelWindow& window, platform::ProcessInspector& processes) {
  const platform::ProcessImage image = processes.Executable(window.pid);
  switch (image.access) {
    case platform::ProcessAccess::kGone:
      Log("----[%s][%d]....hprocess is NULL", "EnumWindowsProc", __LINE__);
      return {};
    case platform::ProcessAccess::kDenied:
      Log("----[%s][%d]....EnumProcessModules is fail", "EnumWindowsProc", __LINE__);
      // A process that cannot be read keeps its windows under the shared name kOtherProduct,
      // whereas a process that is gone drops them.
      return kOtherProduct;
    case platform::ProcessAccess::kOk:
      break;
  }
  const std::string product = processes.ProductName(image.executable);
  if (product.empty()) {
    Log("----[%s][%d]....pVerValue is NULL", "EnumWindowsProc", __LINE__);
    return {};
  }
  std::string ansi = ToAnsi(product);
  // Kept to 255 bytes so the later copy into the 256-byte productName leaves its final zero in
  // place.
  if (ansi.size() > kMaxProductNameBytes) ansi.resize(kMaxProductNameBytes);
  Log("-----------[%s][%d]....tmp4=%s, pVerValue=%s", "EnumWindowsProc", __LINE__, image.executable.c_str(),
      ansi.c_str());
  return ansi;
}

}  // namespace

std::vector<WindowsAppInfo> BuildWindowCatalogue(platform::WindowSystem& windows, platform::ProcessInspector& processes) {
  std::vector<WindowsAppInfo> catalogue;
  for (const platform::TopLevelWindow& window : windows.TopLevelWindows()) {
    if (!window.visible || !window.enabled) continue;
    const std::string title = CutCodePoints(window.title, kMaxTitleCodePoints);
    if (Excluded(title)) continue;
    const std::string ansi_title = ToAnsi(title);
    Log("--------11---[%s][%d]....szName=%s", "EnumWindowsProc", __LINE__, ansi_title.c_str());

    const std::string product = ProductNameOf(window, processes);
    if (product.empty()) continue;

    bool grouped = false;
    for (size_t i = 0; i < catalogue.size() && !grouped; ++i) {
      WindowsAppInfo& entry = catalogue[i];
      Log("-----------[%s][%d]....%d, %s, %s", "EnumWindowsProc", __LINE__, static_cast<int>(i), product.c_str(),
          entry.productName);
      // The comparison spans the whole 256-byte field, and both names are zero-terminated, so the
      // full product name is compared.
      if (std::strncmp(entry.productName, product.c_str(), sizeof entry.productName) == 0) {
        entry.titles.push_back(ansi_title);
        entry.windows.push_back(window.id);
        grouped = true;
      }
    }
    if (grouped) continue;
    Log("-------x----[%s][%d]....szName=%s\n", "EnumWindowsProc", __LINE__, ansi_title.c_str());
    WindowsAppInfo entry;
    entry.titles.push_back(ansi_title);
    entry.windows.push_back(window.id);
    // The entry records the process id of its first window only; windows joined later under the
    // same product name may come from other processes.
    entry.processId = window.pid;
    std::memcpy(entry.productName, product.data(), product.size());  // at most 255 bytes: stays terminated
    catalogue.push_back(std::move(entry));
  }
  return catalogue;
}

}  // namespace tarnels
