// Binary bodies: packed values in the declared byte order. List lengths are read with their
// declared type, whatever its size or byte order.
#include <algorithm>
#include <cstring>

#include "drivers/ply/ply_body.hpp"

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

// Vertices that are exactly x, y, z doubles in this machine's byte order are the file's bytes.
bool isPackedCoordinates(const Element &element, const std::vector<PropertyPlan> &plans, Encoding encoding) {
  if (needsSwap(encoding) || element.properties.size() != 3) return false;
  const Target order[3] = {Target::X, Target::Y, Target::Z};
  for (size_t i = 0; i < 3; ++i)
    if (element.properties[i].isList || element.properties[i].valueType != Type::Float64 || plans[i].target != order[i])
      return false;
  return true;
}

// Elements without lists have one size: decode them in batches from the buffer.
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
    for (size_t k = 0; k < take; ++k, ++index) {
      for (size_t p = 0; p < element.properties.size(); ++p) {
        const Type type = element.properties[p].valueType;
        sink.storeScalar(plans[p], index, decodeDouble(type, bytes, swap));
        bytes += sizeOf(type);
      }
    }
    input.consume(take * elementSize);
  }
  return true;
}

bool readFaceIndices(ChunkedInput &input, bool swap, const Property &property, size_t length, BodySink &sink) {
  const size_t valueSize = sizeOf(property.valueType);
  if (input.fill(length * valueSize) < length * valueSize) return false;
  const char *bytes = input.data();
  if (property.valueType == Type::Int32 || property.valueType == Type::UInt32) {
    const bool isSigned = property.valueType == Type::Int32;
    for (size_t k = 0; k < length; ++k, bytes += 4) {
      const uint32_t raw = loadAs<uint32_t>(bytes, swap);
      const int64_t value = isSigned ? static_cast<int64_t>(static_cast<int32_t>(raw)) : static_cast<int64_t>(raw);
      sink.addFaceVertex(sink.toIndex(value));
    }
  } else {
    for (size_t k = 0; k < length; ++k, bytes += valueSize)
      sink.addFaceVertex(sink.toIndex(decodeDouble(property.valueType, bytes, swap)));
  }
  input.consume(length * valueSize);
  return true;
}

bool readWithLists(ChunkedInput &input, bool swap, const Element &element, const std::vector<PropertyPlan> &plans,
                   BodySink &sink, BodyProblem &problem) {
  const size_t count = static_cast<size_t>(element.count);
  for (size_t index = 0; index < count; ++index) {
    for (size_t p = 0; p < element.properties.size(); ++p) {
      const Property &property = element.properties[p];
      const PropertyPlan &plan = plans[p];
      if (!property.isList) {
        const size_t size = sizeOf(property.valueType);
        if (input.fill(size) < size) return truncated(problem, element);
        sink.storeScalar(plan, index, decodeDouble(property.valueType, input.data(), swap));
        input.consume(size);
        continue;
      }
      const size_t countSize = sizeOf(property.countType);
      if (input.fill(countSize) < countSize) return truncated(problem, element);
      const double declared = decodeDouble(property.countType, input.data(), swap);
      input.consume(countSize);
      if (!(declared >= 0 && declared <= INT_MAX) || declared != std::floor(declared))
        return problem.fail(Err_InvalidData, "PLY: Invalid list length in element " + element.name);
      const size_t length = static_cast<size_t>(declared);
      const size_t valueSize = sizeOf(property.valueType);
      // A length that points past the end of the file is a lie: refuse it before reserving anything.
      if (static_cast<uint64_t>(length) * valueSize > input.remaining()) return truncated(problem, element);
      sink.beginList(plan, index, length);
      if (plan.target == Target::FaceIndices) {
        if (!readFaceIndices(input, swap, property, length, sink)) return truncated(problem, element);
      } else {
        if (input.fill(length * valueSize) < length * valueSize) return truncated(problem, element);
        const char *bytes = input.data();
        for (size_t k = 0; k < length; ++k, bytes += valueSize)
          sink.storeListValue(plan, index, decodeDouble(property.valueType, bytes, swap));
        input.consume(length * valueSize);
      }
      sink.endList(plan, index);
    }
  }
  return true;
}

// The usual face element, only a vertex list of 32-bit indices: copied in blocks. The indices
// are range-checked after the body (negative and oversized values included).
bool isPlainFaceList(const Element &element, const std::vector<PropertyPlan> &plans, Encoding encoding) {
  return !needsSwap(encoding) && element.properties.size() == 1 && plans[0].target == Target::FaceIndices &&
         isIntegral(element.properties[0].countType) &&
         (element.properties[0].valueType == Type::Int32 || element.properties[0].valueType == Type::UInt32);
}

// List lengths in their own type, without the detour through double for the common ones.
template <typename Count>
inline int64_t lengthAt(const char *bytes) {
  Count value;
  std::memcpy(&value, bytes, sizeof(Count));
  return static_cast<int64_t>(value);
}

template <typename Count>
bool readPlainFaceList(ChunkedInput &input, const Element &element, BodySink &sink, BodyProblem &problem) {
  const size_t countSize = sizeof(Count);
  const size_t count = static_cast<size_t>(element.count);
  Mesh &mesh = sink.mesh();
  std::vector<int> &indices = mesh.faceIndices;
  indices.resize(3 * count);
  int *offsets = mesh.faceOffsets.data();
  size_t used = 0;
  int64_t longest = sink.faceSizeMaximum;
  for (size_t face = 0; face < count;) {
    const size_t available = input.fill(std::min<uint64_t>(1u << 16, input.remaining()));
    const char *begin = input.data();
    const char *p = begin;
    const char *end = begin + available;
    const size_t before = face;
    while (face < count && static_cast<size_t>(end - p) >= countSize) {
      const int64_t length = lengthAt<Count>(p);
      if (length < 0 || length > INT_MAX)
        return problem.fail(Err_InvalidData, "PLY: Invalid list length in element " + element.name);
      const size_t bytes = 4 * static_cast<size_t>(length);
      if (static_cast<size_t>(end - p) - countSize < bytes) break;
      if (used + length > indices.size()) indices.resize(std::max(2 * indices.size(), used + length));
      if (length == 3) std::memcpy(indices.data() + used, p + countSize, 12);  // inlined: triangles dominate
      else std::memcpy(indices.data() + used, p + countSize, bytes);
      used += static_cast<size_t>(length);
      if (used > static_cast<size_t>(INT_MAX)) return problem.fail(Err_InvalidData, "PLY: too many face vertices");
      longest = std::max(longest, length);
      offsets[++face] = static_cast<int>(used);
      p += countSize + bytes;
    }
    input.consume(static_cast<size_t>(p - begin));
    if (face == before) {
      // Not even one face fits in what is buffered: a very long list (make room) or the end.
      if (static_cast<size_t>(end - p) < countSize) return truncated(problem, element);
      const size_t need = countSize + 4 * static_cast<size_t>(lengthAt<Count>(p));
      if (need > input.remaining() || input.fill(need) < need) return truncated(problem, element);
    }
  }
  indices.resize(used);
  sink.faceSizeMaximum = static_cast<int>(longest);
  return true;
}

bool readPlainFaceList(ChunkedInput &input, const Element &element, BodySink &sink, BodyProblem &problem) {
  switch (element.properties[0].countType) {
    case Type::Int8: return readPlainFaceList<int8_t>(input, element, sink, problem);
    case Type::UInt8: return readPlainFaceList<uint8_t>(input, element, sink, problem);
    case Type::Int16: return readPlainFaceList<int16_t>(input, element, sink, problem);
    case Type::UInt16: return readPlainFaceList<uint16_t>(input, element, sink, problem);
    case Type::Int32: return readPlainFaceList<int32_t>(input, element, sink, problem);
    case Type::UInt32: return readPlainFaceList<uint32_t>(input, element, sink, problem);
    default: return false;  // isPlainFaceList admits integral counts only
  }
}

}  // namespace

bool readBinaryElement(ChunkedInput &input, Encoding encoding, const Element &element,
                       const std::vector<PropertyPlan> &plans, BodySink &sink, BodyProblem &problem) {
  const bool swap = needsSwap(encoding);
  if (isPackedCoordinates(element, plans, encoding)) {
    const size_t bytes = static_cast<size_t>(element.count) * 3 * sizeof(double);
    if (!input.readInto(sink.mesh().coordinates.data(), bytes)) return truncated(problem, element);
    return true;
  }
  if (isPlainFaceList(element, plans, encoding)) return readPlainFaceList(input, element, sink, problem);
  if (!hasLists(element)) return readFixedSize(input, swap, element, plans, sink, problem);
  return readWithLists(input, swap, element, plans, sink, problem);
}

}  // namespace mdal::ply
