// Binary bodies: packed values in the declared byte order. List lengths are read with their
// declared type, whatever its size or byte order.
#include <algorithm>
#include <cstring>

#include "drivers/ply/ply_body.hpp"
#include "drivers/ply/ply_memory.hpp"
#include "util/vector_clones.hpp"

namespace mdal::ply {
namespace {

bool truncated(BodyProblem &problem, const Element &element) {
  return problem.fail(Err_InvalidData, "Incomplete Element: the file ends inside element " + element.name);
}

bool hasLists(const Element &element) {
  for (const Property &property : element.properties)
    if (property.isList) return true;
  return false;
}

// `Width` neighbouring properties of type T in `count` records `recordSize` bytes apart, as
// doubles: record k's go to out[k * stride] onwards.
template <typename T, size_t Width>
void decodeColumns(const char *bytes, size_t recordSize, size_t count, bool swap, double *out, size_t stride) {
  if (swap) {
    for (size_t k = 0; k < count; ++k)
      for (size_t j = 0; j < Width; ++j)
        out[k * stride + j] = static_cast<double>(loadAs<T>(bytes + k * recordSize + j * sizeof(T), true));
    return;
  }
  for (size_t k = 0; k < count; ++k) {
    T values[Width];
    std::memcpy(values, bytes + k * recordSize, sizeof(values));
    for (size_t j = 0; j < Width; ++j) out[k * stride + j] = static_cast<double>(values[j]);
  }
}

template <size_t Width>
void decodeColumns(Type type, const char *bytes, size_t recordSize, size_t count, bool swap, double *out,
                   size_t stride) {
  switch (type) {
    case Type::Int8: return decodeColumns<int8_t, Width>(bytes, recordSize, count, swap, out, stride);
    case Type::UInt8: return decodeColumns<uint8_t, Width>(bytes, recordSize, count, swap, out, stride);
    case Type::Int16: return decodeColumns<int16_t, Width>(bytes, recordSize, count, swap, out, stride);
    case Type::UInt16: return decodeColumns<uint16_t, Width>(bytes, recordSize, count, swap, out, stride);
    case Type::Int32: return decodeColumns<int32_t, Width>(bytes, recordSize, count, swap, out, stride);
    case Type::UInt32: return decodeColumns<uint32_t, Width>(bytes, recordSize, count, swap, out, stride);
    case Type::Float32: return decodeColumns<float, Width>(bytes, recordSize, count, swap, out, stride);
    case Type::Float64: return decodeColumns<double, Width>(bytes, recordSize, count, swap, out, stride);
  }
}

// True when properties p, p + 1, p + 2 are x, y, z of one type: one loop then writes whole vertices.
bool isCoordinateRun(const Element &element, const std::vector<PropertyPlan> &plans, size_t p) {
  return p + 3 <= plans.size() && plans[p].target == Target::X && plans[p + 1].target == Target::Y &&
         plans[p + 2].target == Target::Z && element.properties[p + 1].valueType == element.properties[p].valueType &&
         element.properties[p + 2].valueType == element.properties[p].valueType;
}

// Where the values of a property that is simply stored go: the first of them and the distance
// between two; null for the others (skipped, or edge ends, which are checked as indices).
double *placeOf(const PropertyPlan &plan, BodySink &sink, size_t &stride) {
  stride = 3;
  switch (plan.target) {
    case Target::X: return sink.mesh().coordinates.data();
    case Target::Y: return sink.mesh().coordinates.data() + 1;
    case Target::Z: return sink.mesh().coordinates.data() + 2;
    case Target::Scalar: stride = 1; return sink.columns[plan.column].values.data();
    default: return nullptr;
  }
}

// Elements without lists have one size: decode them in batches from the buffer, one property
// after the other, each in a loop of its own type (float coordinates, colours and other
// properties beside the coordinates), while the batch is in cache.
bool readFixedSize(ChunkedInput &input, bool swap, const Element &element, const std::vector<PropertyPlan> &plans,
                   BodySink &sink, BodyProblem &problem) {
  size_t elementSize = 0;
  for (const Property &property : element.properties) elementSize += sizeOf(property.valueType);
  const size_t count = static_cast<size_t>(element.count);
  if (elementSize == 0) return true;
  const size_t batch = std::max<size_t>(1, (1u << 16) / elementSize);
  for (size_t index = 0; index < count;) {
    const size_t wanted = std::min(batch, count - index);
    const size_t got = input.fill(wanted * elementSize) / elementSize;
    if (got == 0) return truncated(problem, element);
    const size_t take = std::min(got, wanted);
    const char *bytes = input.data();
    for (size_t p = 0; p < element.properties.size(); ++p) {
      const Type type = element.properties[p].valueType;
      size_t stride = 0;
      if (isCoordinateRun(element, plans, p)) {
        decodeColumns<3>(type, bytes, elementSize, take, swap, sink.mesh().coordinates.data() + 3 * index, 3);
        bytes += 3 * sizeOf(type);
        p += 2;
        continue;
      }
      if (double *place = placeOf(plans[p], sink, stride)) {
        decodeColumns<1>(type, bytes, elementSize, take, swap, place + index * stride, stride);
      } else if (plans[p].target != Target::Skip) {
        for (size_t k = 0; k < take; ++k)
          sink.storeScalar(plans[p], index + k, decodeDouble(type, bytes + k * elementSize, swap));
      }
      bytes += sizeOf(type);
    }
    input.consume(take * elementSize);
    index += take;
  }
  return true;
}

// A list length as declared, or -1 when no list can have it.
int64_t declaredLength(const Property &property, const char *bytes, bool swap) {
  const double declared = decodeDouble(property.countType, bytes, swap);
  if (!(declared >= 0 && declared <= INT_MAX) || declared != std::floor(declared)) return -1;
  return static_cast<int64_t>(declared);
}

// The bytes of the record at `bytes`, of which `available` are buffered, as far as they can be
// told: `whole` is false when a list length lies past the buffered bytes (the size is then what
// must be buffered to read it). False for a list length no list can have.
bool measureRecord(const Element &element, const char *bytes, size_t available, bool swap, uint64_t &size,
                   bool &whole) {
  uint64_t at = 0;
  whole = false;
  for (const Property &property : element.properties) {
    if (!property.isList) {
      at += sizeOf(property.valueType);
      continue;
    }
    const size_t countSize = sizeOf(property.countType);
    if (at + countSize > available) {
      size = at + countSize;
      return true;
    }
    const int64_t length = declaredLength(property, bytes + at, swap);
    if (length < 0) return false;
    at += countSize + static_cast<uint64_t>(length) * sizeOf(property.valueType);
  }
  size = at;
  whole = true;
  return true;
}

// Decodes one record whose bytes are all buffered (measureRecord vouched for its lengths).
void decodeRecord(const Element &element, const std::vector<PropertyPlan> &plans, size_t index, const char *bytes,
                  bool swap, BodySink &sink) {
  for (size_t p = 0; p < element.properties.size(); ++p) {
    const Property &property = element.properties[p];
    const PropertyPlan &plan = plans[p];
    const size_t valueSize = sizeOf(property.valueType);
    if (!property.isList) {
      if (plan.target != Target::Skip) sink.storeScalar(plan, index, decodeDouble(property.valueType, bytes, swap));
      bytes += valueSize;
      continue;
    }
    const auto length = static_cast<size_t>(declaredLength(property, bytes, swap));
    bytes += sizeOf(property.countType);
    sink.beginList(plan, index, length);
    if (plan.target == Target::FaceIndices &&
        (property.valueType == Type::Int32 || property.valueType == Type::UInt32)) {
      const bool isSigned = property.valueType == Type::Int32;
      for (size_t k = 0; k < length; ++k) {
        const uint32_t raw = loadAs<uint32_t>(bytes + 4 * k, swap);
        sink.addFaceVertex(
            sink.toIndex(isSigned ? static_cast<int64_t>(static_cast<int32_t>(raw)) : static_cast<int64_t>(raw)));
      }
    } else if (plan.target == Target::FaceIndices) {
      for (size_t k = 0; k < length; ++k)
        sink.addFaceVertex(sink.toIndex(decodeDouble(property.valueType, bytes + k * valueSize, swap)));
    } else if (plan.target != Target::Skip) {
      for (size_t k = 0; k < length; ++k)
        sink.storeListValue(plan, index, decodeDouble(property.valueType, bytes + k * valueSize, swap));
    }
    bytes += length * valueSize;
    sink.endList(plan, index);
  }
}

// Elements with lists: each record is measured in the buffer, then decoded with no further
// checks; the buffer is refilled a window at a time, or to the size of a record longer than that.
bool readWithLists(ChunkedInput &input, bool swap, const Element &element, const std::vector<PropertyPlan> &plans,
                   BodySink &sink, BodyProblem &problem) {
  constexpr size_t kWindow = size_t{1} << 16;
  const size_t count = static_cast<size_t>(element.count);
  for (size_t index = 0; index < count;) {
    uint64_t size = 0;
    bool whole = false;
    if (!measureRecord(element, input.data(), input.available(), swap, size, whole))
      return problem.fail(Err_InvalidData, "PLY: Invalid list length in element " + element.name);
    if (whole && size <= input.available()) {
      decodeRecord(element, plans, index, input.data(), swap, sink);
      input.consume(static_cast<size_t>(size));
      ++index;
      continue;
    }
    // A length that points past the end of the file is a lie: refuse it before buffering anything.
    if (size > input.remaining()) return truncated(problem, element);
    const auto wanted = static_cast<size_t>(std::max<uint64_t>(size, std::min<uint64_t>(kWindow, input.remaining())));
    if (input.fill(wanted) < size) return truncated(problem, element);
  }
  return true;
}

// List lengths in their own type and byte order, without the detour through double.
template <typename Count, bool Swap>
inline int64_t lengthAt(const char *bytes) {
  return static_cast<int64_t>(loadAs<Count>(bytes, Swap));
}

// The largest of `count` indices and `largest`, as unsigned so that negative indices count as too
// large (see PlacedValues::noteFaceIndex). Independent lanes let the compiler vectorise the loop.
[[gnu::always_inline]] inline unsigned largestOf(const int *indices, size_t count, unsigned largest) {
  constexpr size_t kLanes = 16;
  unsigned lanes[kLanes] = {};
  size_t i = 0;
  for (; i + kLanes <= count; i += kLanes)
    for (size_t lane = 0; lane < kLanes; ++lane)
      lanes[lane] = std::max(lanes[lane], static_cast<unsigned>(indices[i + lane]));
  for (; i < count; ++i) largest = std::max(largest, static_cast<unsigned>(indices[i]));
  for (unsigned lane : lanes) largest = std::max(largest, lane);
  return largest;
}

// Taken over indices still in cache, it costs next to nothing (with the AVX2 copy: SSE2 has no
// unsigned maximum).
VECTOR_CLONES unsigned largestIndex(const int *indices, size_t count, unsigned largest) {
  return largestOf(indices, count, largest);
}

// Faces read from the file straight into the mesh's index array, records and all, then compacted
// in place window by window: each record's indices move down over its list length, while the
// window is still in cache, so the bytes are copied out of the file once and land in their final
// array. A record's indices never land past where the record started, so compacting forward
// overwrites only bytes already taken. The index array is sized for triangles, with room for one
// raw window more (sizing leaves it uninitialised, see MeshArray), and grows when longer faces
// need more.
class FaceRecords {
 public:
  FaceRecords(BodySink &sink, size_t count, size_t window)
      : sink_(sink), offsets_(sink.mesh().faceOffsets), indices_(sink.mesh().faceIndices), count_(count) {
    offsets_.resize(count + 1);
    offsets_[0] = 0;
    resize(std::min<size_t>(3 * count + window / sizeof(int) + 1, INT_MAX));
  }

  bool done() const { return faces_ == count_; }
  size_t faces() const { return faces_; }

  // Where the next `bytes` raw bytes go: right after the compacted indices, the array grown to
  // hold them. Null when that would take more indices than an int offset can reach.
  char *room(size_t bytes) {
    const size_t needed = used_ + (bytes + sizeof(int) - 1) / sizeof(int);
    if (needed > static_cast<size_t>(INT_MAX)) return nullptr;
    if (needed > indices_.size())
      resize(std::min<size_t>(std::max(indices_.size() + indices_.size() / 2, needed), INT_MAX));
    return reinterpret_cast<char *>(indices_.data() + used_);
  }

  // Compacts the whole records among the `size` raw bytes at room(): the bytes of a record cut
  // by the window's end are moved down to room() again, to be completed by the next read; returns
  // how many. False for a list length no face can have.
  template <typename Count, bool Swap>
  bool compact(size_t size, size_t &carried, int64_t &longest) {
    constexpr size_t kCountSize = sizeof(Count);
    constexpr size_t kTriangleBytes = kCountSize + 3 * sizeof(int);
    char *const start = reinterpret_cast<char *>(indices_.data() + used_);
    const char *raw = start;
    const char *const end = start + size;
    while (faces_ < count_ && static_cast<size_t>(end - raw) >= kCountSize) {
      // Runs of triangles, by far the most common faces, take a loop with one test per face.
      const size_t whole = std::min(count_ - faces_, static_cast<size_t>(end - raw) / kTriangleBytes);
      const size_t triangles = addTriangles<Count, Swap>(raw, whole);
      if (triangles > 0) {
        longest = std::max<int64_t>(longest, 3);
        raw += triangles * kTriangleBytes;
        continue;
      }
      const int64_t length = lengthAt<Count, Swap>(raw);
      if (length < 0 || length > INT_MAX) return false;
      const size_t bytes = kCountSize + sizeof(int) * static_cast<size_t>(length);
      if (static_cast<size_t>(end - raw) < bytes) break;
      int *out = indices_.data() + used_;
      std::memmove(out, raw + kCountSize, bytes - kCountSize);
      if constexpr (Swap)
        for (size_t k = 0; k < static_cast<size_t>(length); ++k)
          out[k] = static_cast<int>(loadAs<uint32_t>(reinterpret_cast<const char *>(out + k), true));
      noteLargest(out, static_cast<size_t>(length));
      used_ += static_cast<size_t>(length);
      offsets_[++faces_] = static_cast<int>(used_);
      longest = std::max(longest, length);
      raw += bytes;
    }
    carried = static_cast<size_t>(end - raw);
    std::memmove(indices_.data() + used_, raw, carried);
    return true;
  }

  // The list length of the record carried at room() (at least a length's bytes are there).
  template <typename Count, bool Swap>
  int64_t carriedLength() const {
    return lengthAt<Count, Swap>(reinterpret_cast<const char *>(indices_.data() + used_));
  }

  // Cuts the index array to the indices written.
  void finish() { indices_.resize(used_); }

 private:
  // Moves the triangles at the start of `records` (each a list length of type Count, then three
  // indices) down to the end of the compacted indices, at most `most` of them; returns how many.
  template <typename Count, bool Swap>
  size_t addTriangles(const char *records, size_t most) {
    constexpr size_t kStride = sizeof(Count) + 3 * sizeof(int);
    int *out = indices_.data() + used_;
    int *ends = offsets_.data() + faces_ + 1;
    const int base = static_cast<int>(used_);
    size_t k = 0;
    for (const char *record = records; k < most; ++k, record += kStride) {
      if (loadAs<Count>(record, Swap) != 3) break;
      // Loaded whole before it is stored, the first records overlap their own indices; in
      // registers, not through a buffer on the stack, which would stall on every face.
      if constexpr (Swap) {
        const uint32_t a = loadAs<uint32_t>(record + sizeof(Count), true);
        const uint32_t b = loadAs<uint32_t>(record + sizeof(Count) + 4, true);
        const uint32_t c = loadAs<uint32_t>(record + sizeof(Count) + 8, true);
        out[3 * k] = static_cast<int>(a);
        out[3 * k + 1] = static_cast<int>(b);
        out[3 * k + 2] = static_cast<int>(c);
        continue;
      }
      uint64_t first;
      uint32_t last;
      std::memcpy(&first, record + sizeof(Count), sizeof(first));
      std::memcpy(&last, record + sizeof(Count) + sizeof(first), sizeof(last));
      std::memcpy(out + 3 * k, &first, sizeof(first));
      std::memcpy(out + 3 * k + 2, &last, sizeof(last));
    }
    // The ends of a run of triangles do not depend on the records: a loop the compiler vectorises.
    for (size_t j = 0; j < k; ++j) ends[j] = base + 3 * static_cast<int>(j + 1);
    noteLargest(out, 3 * k);
    faces_ += k;
    used_ += 3 * k;
    return k;
  }

  // A pass over indices still in cache, instead of a pass over the whole array later.
  void noteLargest(const int *indices, size_t count) {
    sink_.largestFaceIndex = largestIndex(indices, count, sink_.largestFaceIndex);
  }

  // Room beyond the capacity is taken as a large array is (not the vector's doubling).
  void resize(size_t size) {
    if (size > indices_.capacity()) reserveLarge(indices_, size);
    indices_.resize(size);
  }

  BodySink &sink_;
  MeshArray<int> &offsets_;
  MeshArray<int> &indices_;
  const size_t count_;
  size_t faces_ = 0;
  size_t used_ = 0;
};

template <typename Count, bool Swap>
bool readPlainFaceList(ChunkedInput &input, const Element &element, BodySink &sink, BodyProblem &problem) {
  constexpr size_t kCountSize = sizeof(Count);
  // Small enough that a window of records is still in cache while it is compacted.
  constexpr size_t kWindow = size_t{1} << 16;
  FaceRecords records(sink, static_cast<size_t>(element.count), kWindow);
  int64_t longest = sink.faceSizeMaximum;
  size_t carried = 0;  // bytes of a cut record waiting at room()
  while (!records.done()) {
    // A record longer than the window is read whole, once its length is known.
    size_t wanted = kWindow;
    if (carried >= kCountSize) {
      const int64_t length = records.carriedLength<Count, Swap>();
      if (length < 0 || length > INT_MAX)
        return problem.fail(Err_InvalidData, "PLY: Invalid list length in element " + element.name);
      // More than the record's cut part (`carried` is short of it, or it would be compacted).
      const size_t rest = kCountSize + sizeof(int) * static_cast<size_t>(length) - carried;
      // A length that points past the end of the file is a lie: refuse it before making room.
      if (rest > input.remaining()) return truncated(problem, element);
      wanted = std::max(wanted, rest);
    }
    wanted = static_cast<size_t>(std::min<uint64_t>(wanted, input.remaining()));
    if (wanted == 0) return truncated(problem, element);
    char *at = records.room(carried + wanted);
    if (at == nullptr) return problem.fail(Err_InvalidData, "PLY: too many face vertices");
    if (!input.readInto(at + carried, wanted)) return truncated(problem, element);
    if (!records.compact<Count, Swap>(carried + wanted, carried, longest))
      return problem.fail(Err_InvalidData, "PLY: Invalid list length in element " + element.name);
  }
  // What was read past the last face belongs to the elements after it.
  input.unread(carried);
  records.finish();
  sink.faceSizeMaximum = static_cast<int>(longest);
  return true;
}

template <bool Swap>
bool readPlainFaceList(ChunkedInput &input, const Element &element, BodySink &sink, BodyProblem &problem) {
  switch (element.properties[0].countType) {
    case Type::Int8: return readPlainFaceList<int8_t, Swap>(input, element, sink, problem);
    case Type::UInt8: return readPlainFaceList<uint8_t, Swap>(input, element, sink, problem);
    case Type::Int16: return readPlainFaceList<int16_t, Swap>(input, element, sink, problem);
    case Type::UInt16: return readPlainFaceList<uint16_t, Swap>(input, element, sink, problem);
    case Type::Int32: return readPlainFaceList<int32_t, Swap>(input, element, sink, problem);
    case Type::UInt32: return readPlainFaceList<uint32_t, Swap>(input, element, sink, problem);
    default: return false;  // isPlainFaceList admits integral counts only
  }
}

}  // namespace

bool isPackedCoordinates(const Element &element, const std::vector<PropertyPlan> &plans, Encoding encoding) {
  if (encoding == Encoding::Ascii || needsSwap(encoding) || element.properties.size() != 3) return false;
  const Target order[3] = {Target::X, Target::Y, Target::Z};
  for (size_t i = 0; i < 3; ++i)
    if (element.properties[i].isList || element.properties[i].valueType != Type::Float64 || plans[i].target != order[i])
      return false;
  return true;
}

// The indices are range-checked after the body (negative and oversized values included).
bool isPlainFaceList(const Element &element, const std::vector<PropertyPlan> &plans, Encoding encoding) {
  return encoding != Encoding::Ascii && element.properties.size() == 1 && plans[0].target == Target::FaceIndices &&
         isIntegral(element.properties[0].countType) &&
         (element.properties[0].valueType == Type::Int32 || element.properties[0].valueType == Type::UInt32);
}

bool readBinaryElement(ChunkedInput &input, Encoding encoding, const Element &element,
                       const std::vector<PropertyPlan> &plans, BodySink &sink, BodyProblem &problem) {
  const bool swap = needsSwap(encoding);
  if (isPackedCoordinates(element, plans, encoding)) {
    const size_t bytes = static_cast<size_t>(element.count) * 3 * sizeof(double);
    if (!input.readInto(sink.mesh().coordinates.data(), bytes)) return truncated(problem, element);
    return true;
  }
  if (isPlainFaceList(element, plans, encoding))
    return swap ? readPlainFaceList<true>(input, element, sink, problem)
                : readPlainFaceList<false>(input, element, sink, problem);
  if (!hasLists(element)) return readFixedSize(input, swap, element, plans, sink, problem);
  return readWithLists(input, swap, element, plans, sink, problem);
}

}  // namespace mdal::ply
