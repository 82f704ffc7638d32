#include "receiver/mirror/bplist_reader.h"

#include <plist/plist.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "receiver/receiver_output.h"

namespace receiver::mirror {
namespace {

constexpr int kMaxDepth = 64;

struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

// A text libplist handed out, freed with the C allocator it came from.
struct TextFree {
  void operator()(char* text) const { std::free(text); }
};
using PlistText = std::unique_ptr<char, TextFree>;

bool ValidUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

// A string's bytes as JSON text: UTF-8 as it is, anything else as Latin-1,
// so the summary stays valid UTF-8 whatever the sender wrote.
std::string JsonText(const std::string& bytes) { return ValidUtf8(bytes) ? bytes : receiver::JsonSafe(bytes); }

uint64_t BigEndian(const uint8_t* at, size_t size) {
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) value = (value << 8) | at[i];
  return value;
}

// libplist hands strings and keys out only as C strings and stops the whole
// process (an assertion) when one holds U+0000. Such strings are looked for
// here first, over the object table the trailer gives, so the file can be
// refused with a text; a table libplist would refuse anyway finds nothing.
bool HoldsNulString(std::span<const uint8_t> file) {
  constexpr size_t kHeader = 8, kTrailer = 32;
  if (file.size() < kHeader + kTrailer) return false;
  const uint8_t* trailer = file.data() + file.size() - kTrailer;
  const size_t offset_size = trailer[6];
  const uint64_t count = BigEndian(trailer + 8, 8);
  const uint64_t table = BigEndian(trailer + 24, 8);
  const size_t end = file.size() - kTrailer;
  if (offset_size == 0 || offset_size > 8 || table > end || count > (end - table) / offset_size) return false;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t offset = BigEndian(file.data() + table + i * offset_size, offset_size);
    if (offset >= end) continue;
    const uint8_t marker = file[offset];
    const unsigned kind = marker >> 4;  // 5: ASCII string, 6: UTF-16 string
    if (kind != 5 && kind != 6) continue;
    uint64_t length = marker & 0x0F;
    size_t start = offset + 1;
    if (length == 0x0F) {  // the length follows as an integer object
      if (start >= end || (file[start] >> 4) != 1) continue;
      const size_t int_size = size_t{1} << (file[start] & 0x0F);
      if (int_size > 16 || start + 1 + int_size > end) continue;
      const size_t low = int_size > 8 ? int_size - 8 : 0;  // a 16-byte integer's low half
      length = BigEndian(file.data() + start + 1 + low, int_size - low);
      start += 1 + int_size;
    }
    const size_t unit = kind == 6 ? 2 : 1;
    if (length > (end - start) / unit) continue;
    for (uint64_t k = 0; k < length; ++k) {
      const uint8_t* at = file.data() + start + k * unit;
      if (at[0] == 0 && (unit == 1 || at[1] == 0)) return true;
    }
  }
  return false;
}

nlohmann::json ToJson(plist_t node, int depth) {
  if (depth > kMaxDepth) throw std::runtime_error("nested too deep");
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return value != 0;
    }
    case PLIST_UINT: {
      // Integers of eight bytes are signed in a binary property list.
      uint64_t value = 0;
      plist_get_uint_val(node, &value);
      if (value > static_cast<uint64_t>(INT64_MAX)) return static_cast<int64_t>(value);
      return value;
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return value;
    }
    case PLIST_DATE: {
      int32_t seconds = 0, microseconds = 0;
      plist_get_date_val(node, &seconds, &microseconds);
      return nlohmann::json{{"date", seconds + microseconds / 1e6}};
    }
    case PLIST_DATA: {
      char* raw = nullptr;
      uint64_t length = 0;
      plist_get_data_val(node, &raw, &length);
      const PlistText data(raw);
      return nlohmann::json{{"data", receiver::Hex(std::string_view(data.get(), data ? length : 0))}};
    }
    case PLIST_STRING: {
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      return JsonText(text != nullptr ? std::string(text, length) : std::string());
    }
    case PLIST_ARRAY: {
      nlohmann::json array = nlohmann::json::array();
      const uint32_t size = plist_array_get_size(node);
      for (uint32_t i = 0; i < size; ++i) array.push_back(ToJson(plist_array_get_item(node, i), depth + 1));
      return array;
    }
    case PLIST_DICT: {
      nlohmann::json dictionary = nlohmann::json::object();
      plist_dict_iter iterator = nullptr;
      plist_dict_new_iter(node, &iterator);
      const PlistText iterator_owner(static_cast<char*>(iterator));
      for (;;) {
        char* raw_key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iterator, &raw_key, &value);
        const PlistText key(raw_key);
        if (value == nullptr) break;
        dictionary[JsonText(key ? key.get() : "")] = ToJson(value, depth + 1);
      }
      return dictionary;
    }
    default:
      throw std::runtime_error("unexpected kind of value");
  }
}

}  // namespace

BplistResult ReadBinaryPlist(std::span<const uint8_t> file) {
  BplistResult result;
  if (file.size() > UINT32_MAX) {
    result.error = "file too large";
    return result;
  }
  if (HoldsNulString(file)) {
    result.error = "a string holds U+0000";
    return result;
  }
  plist_t root = nullptr;
  plist_from_bin(reinterpret_cast<const char*>(file.data()), static_cast<uint32_t>(file.size()), &root);
  const PlistPtr owner(root);
  if (root == nullptr) {
    result.error = "not a readable binary property list";
    return result;
  }
  try {
    result.value = ToJson(root, 0);
    result.ok = true;
  } catch (const std::exception& error) {
    result.error = error.what();
  }
  return result;
}

}  // namespace receiver::mirror
