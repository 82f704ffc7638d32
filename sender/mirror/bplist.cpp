/*
 * Serialises a boost::any tree into a binary property list. Flattener walks the tree in pre-order
 * and gives every value and every dictionary key an object of its own, with its marker bytes in
 * head and the numbers of its children in refs. encodeBinaryPlist then writes the objects after
 * the "bplist00" magic, each followed by its refs as fixed-width big-endian numbers. After them
 * come the offset table and the 32-byte trailer. Ref and offset widths are the fewest bytes that
 * hold the largest object number and the largest offset.
 */
#include "sender/mirror/bplist.h"

#include <cstring>
#include <typeinfo>

namespace Plist {
namespace {

// One object of the file: its own bytes, plus the object numbers it refers
// to (array elements; dictionary keys then values), written after them.
struct Object {
  std::vector<uint8_t> head;
  std::vector<size_t> refs;
};

// Bytes needed for value after dropping high-order zero bytes; at least 1.
int SignificantBytes(uint64_t value) {
  // Examples: 0 gives 1, 0x1234 gives 2, 0x100000000 gives 5.
  int count = 1;
  while (count < 8 && (value >> (8 * count)) != 0) ++count;
  return count;
}

void AppendBigEndian(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  // Writes the lowest `bytes` bytes of value, most significant first; any higher bytes are
  // dropped.
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Marker 0x10 + log2(size) and the value in 1, 2, 4 or 8 bytes.
void AppendInteger(std::vector<uint8_t>& out, int64_t value) {
  // A negative value goes through its two's-complement image, which has 8 significant bytes, so it
  // is always written 8 bytes wide under marker 0x13.
  const uint64_t image = static_cast<uint64_t>(value);
  const int significant = SignificantBytes(image);
  int width = 1;
  int log2 = 0;
  // Rounds the width up to a power of two. Examples: 300 has 2 significant bytes, giving 0x11 0x01
  // 0x2C; 3 significant bytes are written as 4 under 0x12.
  while (width < significant) {
    width *= 2;
    ++log2;
  }
  out.push_back(static_cast<uint8_t>(0x10 + log2));
  AppendBigEndian(out, image, width);
}

// Marker with the count in its low nibble, or nibble 0xF and an integer.
void AppendMarkerWithCount(std::vector<uint8_t>& out, uint8_t high_nibble, size_t count) {
  // Counts 0 to 14 fit in the nibble. From 15 on, the escape is used: a 20-byte string gives 0x5F,
  // then the integer 0x10 0x14.
  if (count < 15) {
    out.push_back(static_cast<uint8_t>(high_nibble | count));
  } else {
    out.push_back(static_cast<uint8_t>(high_nibble | 0x0F));
    AppendInteger(out, static_cast<int64_t>(count));
  }
}

uint64_t DoubleImage(double value) {
  uint64_t image = 0;
  std::memcpy(&image, &value, sizeof image);
  return image;
}

void AppendReal(std::vector<uint8_t>& out, double value) {
  const uint64_t image = DoubleImage(value);
  // The short form is taken only when the upper half of the double's bit pattern is zero; then its
  // lower four bytes go out under 0x22, otherwise all eight under 0x23.
  const bool fits_four = (image >> 32) == 0;
  out.push_back(fits_four ? 0x22 : 0x23);
  AppendBigEndian(out, image, fits_four ? 4 : 8);
}

// Seconds between the Unix epoch and 2001-01-01, which is where plist dates count from.
constexpr int64_t kSecondsFrom1970To2001 = 978307200;

class Flattener {
 public:
  // Adds value and everything below it in pre-order; returns its number.
  size_t Add(const Value& value) {
    // The parent takes its number before any child, which gives the pre-order numbering. Recursion
    // may reallocate objects_, so the parent is reached again through index rather than through a
    // reference held across the calls.
    const size_t index = objects_.size();
    objects_.emplace_back();
    const std::type_info& type = value.type();
    if (type == typeid(Array)) {
      const auto& array = boost::any_cast<const Array&>(value);
      std::vector<size_t> refs;
      for (const Value& element : array) refs.push_back(Add(element));
      AppendMarkerWithCount(objects_[index].head, 0xA0, array.size());
      objects_[index].refs = std::move(refs);
    } else if (type == typeid(Dictionary)) {
      const auto& dictionary = boost::any_cast<const Dictionary&>(value);
      std::vector<size_t> refs;
      // All keys are numbered first, then each value's subtree, so refs lists the keys followed by
      // the values, both in the map's order.
      for (const auto& entry : dictionary) refs.push_back(AddString(entry.first));
      for (const auto& entry : dictionary) refs.push_back(Add(entry.second));
      AppendMarkerWithCount(objects_[index].head, 0xD0, dictionary.size());
      objects_[index].refs = std::move(refs);
    } else {
      objects_[index].head = EncodeScalar(value);
    }
    return index;
  }

  std::vector<Object> Take() { return std::move(objects_); }

 private:
  // A key always becomes a new string object; equal keys in different dictionaries are not shared.
  size_t AddString(const std::string& text) {
    objects_.emplace_back();
    AppendMarkerWithCount(objects_.back().head, 0x50, text.size());
    objects_.back().head.insert(objects_.back().head.end(), text.begin(), text.end());
    return objects_.size() - 1;
  }

  template <typename Bytes>
  static std::vector<uint8_t> EncodeData(const Bytes& bytes) {
    if (bytes.empty()) throw Error("Plist::vecData trying to get pointer to empty std::vector");
    std::vector<uint8_t> out;
    AppendMarkerWithCount(out, 0x40, bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
  }

  static std::vector<uint8_t> EncodeScalar(const Value& value) {
    const std::type_info& type = value.type();
    std::vector<uint8_t> out;
    if (type == typeid(bool)) {
      out.push_back(boost::any_cast<bool>(value) ? 0x09 : 0x08);
    } else if (type == typeid(int32_t)) {
      AppendInteger(out, boost::any_cast<int32_t>(value));
    } else if (type == typeid(int64_t)) {
      AppendInteger(out, boost::any_cast<int64_t>(value));
    } else if (type == typeid(long long)) {
      AppendInteger(out, boost::any_cast<long long>(value));
    } else if (type == typeid(short)) {
      AppendInteger(out, boost::any_cast<short>(value));
    } else if (type == typeid(double)) {
      AppendReal(out, boost::any_cast<double>(value));
    } else if (type == typeid(float)) {
      AppendReal(out, static_cast<double>(boost::any_cast<float>(value)));
    } else if (type == typeid(PlistDate)) {
      const double since_2001 =
          static_cast<double>(boost::any_cast<PlistDate>(value).seconds_since_1970 - kSecondsFrom1970To2001);
      out.push_back(0x33);
      AppendBigEndian(out, DoubleImage(since_2001), 8);
    } else if (type == typeid(std::string)) {
      const auto& text = boost::any_cast<const std::string&>(value);
      AppendMarkerWithCount(out, 0x50, text.size());
      out.insert(out.end(), text.begin(), text.end());
    } else if (type == typeid(Data)) {
      out = EncodeData(boost::any_cast<const Data&>(value));
    } else if (type == typeid(std::vector<uint8_t>)) {
      out = EncodeData(boost::any_cast<const std::vector<uint8_t>&>(value));
    } else {
      throw Error(std::string("Plist Error: Can't serialize type ") + type.name());
    }
    return out;
  }

  std::vector<Object> objects_;
};

}  // namespace

std::vector<uint8_t> encodeBinaryPlist(const Value& root) {
  Flattener flattener;
  flattener.Add(root);
  const std::vector<Object> objects = flattener.Take();

  const uint64_t count = objects.size();
  // The largest object number is count - 1, and count is at least 1 because the root is always
  // added. Example: 300 objects give a largest number of 299, so refs are 2 bytes wide.
  const int ref_size = SignificantBytes(count - 1);

  std::vector<uint8_t> file = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  std::vector<uint64_t> offsets;
  offsets.reserve(objects.size());
  for (const Object& object : objects) {
    offsets.push_back(file.size());
    file.insert(file.end(), object.head.begin(), object.head.end());
    for (const size_t ref : object.refs) AppendBigEndian(file, ref, ref_size);
  }

  const uint64_t table_position = file.size();
  // Each object is appended after the one before it, so the last offset is the largest and its
  // width fits every offset.
  const int offset_size = SignificantBytes(offsets.back());  // offsets only grow
  for (const uint64_t offset : offsets) AppendBigEndian(file, offset, offset_size);

  // Trailer: six zero bytes, offset width, ref width, then as 8-byte big-endian numbers the object
  // count, the top object (0, the root), and the offset table position.
  file.insert(file.end(), 6, 0);
  file.push_back(static_cast<uint8_t>(offset_size));
  file.push_back(static_cast<uint8_t>(ref_size));
  AppendBigEndian(file, count, 8);
  AppendBigEndian(file, 0, 8);
  AppendBigEndian(file, table_position, 8);
  return file;
}

}  // namespace Plist
