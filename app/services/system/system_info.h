// System facts that the update checker, the analytics reporter and the
// feedback form send or compare. Nothing is cached: every call recomputes.
// Failures end in empty results; nothing is shown or logged.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

// 32 lower-case hexadecimal characters of the MD5 digest (RFC 1321) of bytes.
std::string Md5Hex(std::span<const uint8_t> bytes);
std::string Md5Hex(std::string_view text);

// Operating-system text shaped "product(detail)": the PRETTY_NAME of
// /etc/os-release (NAME when absent) and, in parentheses, the kernel release,
// e.g. "Debian GNU/Linux 12 (bookworm)(6.1.0-18-amd64)". nullopt when neither
// the os-release file nor the kernel release can be read.
std::optional<std::string> GetOsText();
// The same from given texts; product is empty when os_release names none.
std::string FormatOsText(std::string_view os_release, std::string_view kernel_release);

// CPU vendor from cpuid leaf 0 (e.g. "GenuineIntel", "AuthenticAMD"); empty
// on processors without cpuid.
std::string GetCpuVendor();

// MAC of the first network adapter that has one (loopback and all-zero
// addresses skipped), as "00-1A-2B-3C-4D-5E". nullopt when there is none.
std::optional<std::string> GetMacAddressText();
std::string FormatMacAddress(std::span<const uint8_t, 6> address);

// File version of one of our binaries, read from the version stamp that the
// build embeds (see version_stamp.cmake):
//   a.b.c.d  when c or d is nonzero, a.b when only a or b is, else "".
// Empty text when the file cannot be read or carries no stamp.
std::string GetFileVersionText(const std::string& path);
// The rule above applied to the four parts.
std::string FormatFileVersion(uint16_t a, uint16_t b, uint16_t c, uint16_t d);
// Finds the stamp in a file's bytes; "" when there is none.
std::string FindVersionStamp(std::string_view bytes);

}  // namespace vantrel
