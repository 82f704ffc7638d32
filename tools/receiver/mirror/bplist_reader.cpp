/*
 * Decodes a binary property list with the "bplist00" header into nlohmann::json. ReadBinaryPlist
 * builds a Reader over the byte span and turns any thrown exception into a result that carries the
 * message. Read parses the 32-byte trailer for the offset and reference widths, the object count,
 * the top object and the offset table position, validates them, and then decodes recursively from
 * the top object. Object finds each object's position through OffsetOf and dispatches on the high
 * nibble of its marker byte. Every byte read goes through the bounds-checked BigEndian, and a
 * depth limit plus a visit counter shared by the whole read bound the recursion.
 */
#include "tools/receiver/mirror/bplist_reader.h"

#include <cstring>
#include <stdexcept>
#include <vector>

namespace receiver::mirror {
namespace {

// Object rejects depth above this, so the top object at depth 0 plus 64 nested levels are
// accepted.
constexpr int kMaxDepth = 64;
// References may repeat or loop; this bounds the work a hostile file can cause.
constexpr int kMaxVisits = 100000;

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> file) : file_(file) {}

  nlohmann::json Read() {
    // The file needs the 8-byte header plus the 32-byte trailer, so anything under 40 bytes is
    // rejected.
    if (file_.size() < 8 + 32 || std::memcmp(file_.data(), "bplist00", 8) != 0) throw std::runtime_error("not bplist00");
    const size_t trailer = file_.size() - 32;
    // Trailer layout: byte 6 is the offset width, byte 7 the reference width, then three 8-byte
    // fields for the object count, the top object and the table offset.
    offset_size_ = file_[trailer + 6];
    ref_size_ = file_[trailer + 7];
    object_count_ = BigEndian(trailer + 8, 8);
    const uint64_t top = BigEndian(trailer + 16, 8);
    table_ = BigEndian(trailer + 24, 8);
    if (offset_size_ < 1 || offset_size_ > 8 || ref_size_ < 1 || ref_size_ > 8) throw std::runtime_error("bad sizes");
    if (object_count_ == 0 || top >= object_count_) throw std::runtime_error("bad object count");
    // Dividing avoids overflowing count times width. For example, 3 objects with 2-byte offsets
    // need at least 6 bytes between the table start and the trailer.
    if (table_ < 8 || table_ > trailer || (trailer - table_) / offset_size_ < object_count_)
      throw std::runtime_error("offset table outside the file");
    return Object(top, 0);
  }

 private:
  uint64_t BigEndian(size_t at, size_t bytes) const {
    // Testing at first and then comparing against size minus at avoids overflow in at plus bytes.
    // With zero bytes this only checks that at is within the file, and it returns 0.
    if (at > file_.size() || bytes > file_.size() - at) throw std::runtime_error("read past the end");
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value = (value << 8) | file_[at + i];
    return value;
  }

  size_t OffsetOf(uint64_t object) const {
    if (object >= object_count_) throw std::runtime_error("reference out of range");
    // This cannot overflow, because Read has already checked that the table holds object_count_
    // entries before the trailer.
    const uint64_t offset = BigEndian(static_cast<size_t>(table_ + object * offset_size_), offset_size_);
    // Objects must lie between the header and the offset table.
    if (offset < 8 || offset >= table_) throw std::runtime_error("object offset out of range");
    return static_cast<size_t>(offset);
  }

  // Count from the marker's low nibble, or the integer that follows it.
  uint64_t Count(size_t& at, uint8_t nibble) const {
    // Below 0x0F the nibble is the count itself. Otherwise an integer marker 0x1n follows with a
    // 2^n-byte value. For example, 0x11 0x01 0x2C gives 300 and advances at by 3.
    if (nibble != 0x0F) return nibble;
    const uint8_t marker = static_cast<uint8_t>(BigEndian(at, 1));
    if ((marker & 0xF0) != 0x10) throw std::runtime_error("bad length marker");
    const size_t bytes = size_t{1} << (marker & 0x0F);
    const uint64_t value = BigEndian(at + 1, bytes);
    at += 1 + bytes;
    if (value > file_.size()) throw std::runtime_error("length beyond the file");
    return value;
  }

  nlohmann::json Object(uint64_t number, int depth) {
    if (depth > kMaxDepth) throw std::runtime_error("nested too deep");
    if (++visits_ > kMaxVisits) throw std::runtime_error("too many objects visited");
    size_t at = OffsetOf(number);
    const uint8_t marker = static_cast<uint8_t>(BigEndian(at, 1));
    ++at;
    const uint8_t kind = marker >> 4;
    const uint8_t nibble = marker & 0x0F;
    switch (kind) {
      case 0x0:
        // Only these two singleton markers are accepted; every other kind-0 marker throws.
        if (marker == 0x08) return false;
        if (marker == 0x09) return true;
        throw std::runtime_error("unknown marker");
      case 0x1: {
        // Widths are 2^nibble bytes, so only nibbles 0 to 3 (1, 2, 4 or 8 bytes) pass.
        const size_t bytes = size_t{1} << nibble;
        if (bytes > 8) throw std::runtime_error("integer too wide");
        const uint64_t value = BigEndian(at, bytes);
        // 8-byte values are taken as signed, so all-ones gives -1; narrower ones stay unsigned.
        if (bytes == 8) return static_cast<int64_t>(value);
        return value;
      }
      case 0x2: {
        if (nibble == 2) {
          const uint32_t image = static_cast<uint32_t>(BigEndian(at, 4));
          float value;
          // Copying the assembled bit pattern reinterprets it as the float without aliasing
          // issues.
          std::memcpy(&value, &image, 4);
          return static_cast<double>(value);
        }
        if (nibble == 3) {
          const uint64_t image = BigEndian(at, 8);
          double value;
          std::memcpy(&value, &image, 8);
          return value;
        }
        throw std::runtime_error("bad real size");
      }
      case 0x3: {
        if (marker != 0x33) throw std::runtime_error("bad date");
        const uint64_t image = BigEndian(at, 8);
        double value;
        std::memcpy(&value, &image, 8);
        // Wrapped in an object so a date stays distinguishable from a plain real.
        return nlohmann::json{{"date", value}};
      }
      case 0x4: {
        const uint64_t length = Count(at, nibble);
        BigEndian(at, 0);  // bounds
        if (length > file_.size() - at) throw std::runtime_error("data beyond the file");
        static const char* kHex = "0123456789ABCDEF";
        std::string hex;
        // Two uppercase hex digits per byte: bytes 0xAB 0x01 become "AB01".
        for (uint64_t i = 0; i < length; ++i) {
          hex += kHex[file_[at + i] >> 4];
          hex += kHex[file_[at + i] & 0x0F];
        }
        return nlohmann::json{{"data", hex}};
      }
      case 0x5: {
        const uint64_t length = Count(at, nibble);
        if (at > file_.size() || length > file_.size() - at) throw std::runtime_error("string beyond the file");
        std::string text;
        for (uint64_t i = 0; i < length; ++i) {
          const uint8_t c = file_[at + i];
          if (c < 0x80) {
            text += static_cast<char>(c);
          } else {  // as Latin-1, so the JSON stays valid UTF-8
            // For example, byte 0xE9 becomes 0xC3 0xA9.
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
          }
        }
        return text;
      }
      case 0xA: {
        const uint64_t count = Count(at, nibble);
        // References of ref_size_ bytes each follow the count, and each one is bounds-checked as
        // it is read.
        if (count > object_count_) throw std::runtime_error("array larger than the file");
        nlohmann::json array = nlohmann::json::array();
        for (uint64_t i = 0; i < count; ++i)
          array.push_back(Object(BigEndian(static_cast<size_t>(at + i * ref_size_), ref_size_), depth + 1));
        return array;
      }
      case 0xD: {
        const uint64_t count = Count(at, nibble);
        if (count > object_count_) throw std::runtime_error("dictionary larger than the file");
        nlohmann::json dictionary = nlohmann::json::object();
        for (uint64_t i = 0; i < count; ++i) {
          // Keys come first as count references, then the values as another count references:
          // value i is at at + (count + i) * ref_size_. A repeated key overwrites the earlier
          // value.
          const nlohmann::json key = Object(BigEndian(static_cast<size_t>(at + i * ref_size_), ref_size_), depth + 1);
          if (!key.is_string()) throw std::runtime_error("dictionary key is not a string");
          dictionary[key.get<std::string>()] =
              Object(BigEndian(static_cast<size_t>(at + (count + i) * ref_size_), ref_size_), depth + 1);
        }
        return dictionary;
      }
      // Any other kind, including kinds not handled above, throws.
      default:
        throw std::runtime_error("unknown marker");
    }
  }

  // A view only; the caller's bytes must outlive the Reader.
  std::span<const uint8_t> file_;
  size_t offset_size_ = 0;
  size_t ref_size_ = 0;
  uint64_t object_count_ = 0;
  uint64_t table_ = 0;
  // Counts every Object call across the whole read, so shared or looping references are still
  // bounded.
  int visits_ = 0;
};

}  // namespace

BplistResult ReadBinaryPlist(std::span<const uint8_t> file) {
  BplistResult result;
  try {
    result.value = Reader(file).Read();
    // ok is set only once Read has returned without throwing.
    result.ok = true;
  } catch (const std::exception& error) {
    result.error = error.what();
  }
  return result;
}

}  // namespace receiver::mirror
