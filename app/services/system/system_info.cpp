/*
 * Gathers system facts: an MD5 hex digest through OpenSSL, an operating-system text from
 * os-release and uname, the CPU vendor from cpuid, the first usable MAC address from getifaddrs,
 * and a version from a binary's embedded stamp. Each Get function reads the system and hands the
 * raw data to a Format or Find function that also accepts given input, so the text shaping can be
 * tested without the system. Failures give empty text or nullopt.
 */
#include "app/services/system/system_info.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <openssl/evp.h>
#include <sys/utsname.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace vantrel {
namespace {

// Value of KEY=value in os-release text, with shell-style quotes removed.
std::string OsReleaseValue(std::string_view text, std::string_view key) {
  size_t line_start = 0;
  while (line_start < text.size()) {
    size_t line_end = text.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = text.size();
    const std::string_view line = text.substr(line_start, line_end - line_start);
    line_start = line_end + 1;
    // A line counts only when it is longer than the key, starts with it and has '=' right after
    // it, so key NAME skips NAME_X=1 and a bare NAME; the first matching line wins.
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=') continue;
    std::string_view value = line.substr(key.size() + 1);
    if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      const char quote = value.front();
      value = value.substr(1, value.size() - 2);
      std::string unquoted;
      for (size_t i = 0; i < value.size(); ++i) {
        // Only inside double quotes does a backslash keep the byte after it, so "A \"B\"" becomes
        // A "B"; a backslash as the last byte stays.
        if (quote == '"' && value[i] == '\\' && i + 1 < value.size()) ++i;
        unquoted.push_back(value[i]);
      }
      return unquoted;
    }
    return std::string(value);
  }
  return {};
}

// Returns nullopt only when the file cannot be opened; an empty file gives an empty string.
std::optional<std::string> ReadSmallFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  std::array<char, 4096> chunk{};
  // os-release is a few hundred bytes; a bound keeps a strange file harmless.
  constexpr size_t kMaxBytes = size_t{64} * 1024;
  // Reads 4096-byte chunks until end of file or until 64 KiB are held; 64 KiB is sixteen whole
  // chunks, so the text never exceeds 65536 bytes.
  while (text.size() < kMaxBytes) {
    in.read(chunk.data(), chunk.size());
    if (in.gcount() <= 0) break;
    text.append(chunk.data(), static_cast<size_t>(in.gcount()));
  }
  return text;
}

constexpr std::string_view kStampTag = "VANTREL-FILE-VERSION=";

// Parses "a.b.c.d" followed by a zero byte; each part 0..65535.
std::optional<std::array<uint16_t, 4>> ParseStampVersion(std::string_view rest) {
  std::array<uint16_t, 4> parts{};
  const char* cursor = rest.data();
  const char* end = rest.data() + rest.size();
  for (size_t i = 0; i < parts.size(); ++i) {
    unsigned value = 0;
    const auto [next, error] = std::from_chars(cursor, end, value);
    // A part above 65535, such as 70000, or a part with no digits fails the whole stamp.
    if (error != std::errc() || next == cursor || value > 0xFFFF) return std::nullopt;
    parts[i] = static_cast<uint16_t>(value);
    cursor = next;
    const char expected = i + 1 < parts.size() ? '.' : '\0';
    if (cursor == end || *cursor != expected) return std::nullopt;
    ++cursor;
  }
  return parts;
}

}  // namespace

std::string Md5Hex(std::span<const uint8_t> bytes) {
  // EVP_MAX_MD_SIZE bounds any digest; for MD5 digest_length ends as 16, giving 32 hex characters
  // with the high nibble first, so byte 0xA5 becomes "a5".
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int digest_length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &digest_length, EVP_md5(), nullptr) != 1)
    return {};
  std::string hex;
  hex.reserve(size_t{digest_length} * 2);
  static constexpr char kDigits[] = "0123456789abcdef";
  for (unsigned int i = 0; i < digest_length; ++i) {
    hex.push_back(kDigits[digest[i] >> 4]);
    hex.push_back(kDigits[digest[i] & 0x0F]);
  }
  return hex;
}

std::string Md5Hex(std::string_view text) {
  return Md5Hex(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string FormatOsText(std::string_view os_release, std::string_view kernel_release) {
  std::string product = OsReleaseValue(os_release, "PRETTY_NAME");
  if (product.empty()) product = OsReleaseValue(os_release, "NAME");
  return product + "(" + std::string(kernel_release) + ")";
}

std::optional<std::string> GetOsText() {
  std::optional<std::string> os_release = ReadSmallFile("/etc/os-release");
  // Each source may fail on its own and its half becomes empty text; for example, no os-release
  // file gives "(6.1.0)".
  if (!os_release) os_release = ReadSmallFile("/usr/lib/os-release");
  utsname names{};
  const bool have_kernel = ::uname(&names) == 0;
  if (!os_release && !have_kernel) return std::nullopt;
  return FormatOsText(os_release.value_or(""), have_kernel ? names.release : "");
}

std::string GetCpuVendor() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid returns 0 when leaf 0 is not available, and then the vendor is empty.
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return {};
  // The vendor text is the twelve bytes of EBX, EDX, ECX in this order.
  std::array<char, 12> vendor{};
  std::memcpy(vendor.data(), &ebx, 4);
  std::memcpy(vendor.data() + 4, &edx, 4);
  std::memcpy(vendor.data() + 8, &ecx, 4);
  std::string text(vendor.data(), vendor.size());
  // Cuts at the first zero byte so that no padding is carried.
  text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
  return text;
#else
  return {};
#endif
}

std::string FormatMacAddress(std::span<const uint8_t, 6> address) {
  char text[40] = {};
  std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", address[0], address[1], address[2],
                address[3], address[4], address[5]);
  return text;
}

std::optional<std::string> GetMacAddressText() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  // Frees the list on every return path, including the return inside the loop.
  const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);
  // getifaddrs lists link-layer entries in interface index order.
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) continue;
    if ((entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    if (link->sll_halen != 6) continue;
    std::array<uint8_t, 6> address{};
    std::memcpy(address.data(), link->sll_addr, address.size());
    // An all-zero address is skipped as if the adapter had none; the first entry that passes every
    // test is returned.
    if (std::all_of(address.begin(), address.end(), [](uint8_t b) { return b == 0; })) continue;
    return FormatMacAddress(address);
  }
  return std::nullopt;
}

std::string FormatFileVersion(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  char text[32] = {};
  if (c != 0 || d != 0) {
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", a, b, c, d);
  } else if (a != 0 || b != 0) {
    std::snprintf(text, sizeof text, "%d.%d", a, b);
  }
  return text;
}

std::string FindVersionStamp(std::string_view bytes) {
  // The tag also appears in the reader's own constants; only a tag followed by
  // a well-formed version counts, so the search goes on past other copies.
  for (size_t found = bytes.find(kStampTag); found != std::string_view::npos;
       found = bytes.find(kStampTag, found + 1)) {
    const auto parts = ParseStampVersion(bytes.substr(found + kStampTag.size()));
    if (parts) return FormatFileVersion((*parts)[0], (*parts)[1], (*parts)[2], (*parts)[3]);
  }
  return {};
}

std::string GetFileVersionText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  // Reads the whole file into memory before the search.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return FindVersionStamp(bytes);
}

}  // namespace vantrel
