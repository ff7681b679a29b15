/*
 * Writes a mesh, or a group of vertex values, as a SELAFIN file. A group whose file does not exist
 * is written along with its mesh; otherwise the existing file is rewritten with the group's
 * records placed after the old ones in each time step. Both paths build a Header, send it and the
 * records through a RecordWriter into an AtomicFile, and finish with commit(). Checks of the mesh,
 * the dataset sizes and the time steps come before the output is opened. Failures travel as
 * exceptions to recordWriteFaults(), which turns them into a recorded status.
 */
#include "drivers/selafin/selafin_writer.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "core/dataset_group.hpp"
#include "core/mesh.hpp"
#include "core/status.hpp"
#include "core/time.hpp"
#include "drivers/selafin/selafin_encode.hpp"
#include "drivers/selafin/selafin_file.hpp"
#include "drivers/selafin/selafin_names.hpp"
#include "drivers/selafin/selafin_records.hpp"
#include "util/atomic_file.hpp"
#include "util/file_contents.hpp"

namespace mdal {

namespace {

using selafin::Component;
using selafin::RecordWriter;
using selafin::SelafinFault;
using selafin::SelafinFile;

constexpr const char *kDriver = "SELAFIN";
constexpr size_t kTitleTextBytes = 72;
constexpr size_t kCopyChunk = size_t{1} << 20;
// Counted in vertices: a full chunk of a vector is 65536 * 2 doubles, or 1 MiB.
constexpr size_t kValueChunk = size_t{1} << 16;
// Vertices per block of X and Y: both blocks stay in the core's cache until the kernel copies them.
constexpr size_t kCoordinateBlock = size_t{1} << 14;

struct WriteFault {
  MDAL_Status status;
  std::string message;
};

[[noreturn]] void refuse(MDAL_Status status, const std::string &message) { throw WriteFault{status, message}; }

// What the written file starts with: the old file's header, or a new one for a mesh.
struct Header {
  std::string title;
  bool bigEndian = true;
  size_t realSize = 8;
  std::vector<std::string> variableNames;
  // Ten integers, of which writeHeader() replaces the last with the date flag.
  std::vector<int32_t> parameters = std::vector<int32_t>(10, 0);
  std::optional<std::vector<int32_t>> date;
  std::vector<int32_t> counts;  // NELEM, NPOIN, NDP, 1
};

void writeHeader(RecordWriter &out, const Header &header) {
  out.bytesRecord(header.title);
  out.intsRecord({static_cast<int32_t>(header.variableNames.size()), 0});
  for (const std::string &name : header.variableNames) out.bytesRecord(name);
  // The flag is derived from the date itself, so that parameters copied from an old file cannot
  // announce a date record that is not there, or hide one that is.
  std::vector<int32_t> parameters = header.parameters;
  parameters[9] = header.date ? 1 : 0;
  out.intsRecord(parameters);
  if (header.date) out.intsRecord(*header.date);
  out.intsRecord(header.counts);
}

// SELAFIN elements all have NDP vertices: the size of the mesh's faces, which must agree.
int32_t verticesPerFace(const Mesh &mesh) {
  // With no faces there is no size to take, so the file states 0 vertices per element.
  if (mesh.faceCount() == 0) return 0;
  const int size = mesh.faceSize(0);
  // Faces of `size` vertices each start at face * size: one pass without a branch per face, in
  // 32 bits so that it vectorises (when every product fits; else the loop below decides).
  const size_t count = mesh.faceCount() + 1;
  // With triangles the product fits up to 715827882 faces. The closing offset is compared too,
  // which is why `count` is one more than the faces.
  if (size >= 3 && uint64_t{count - 1} * static_cast<uint64_t>(size) <= static_cast<uint64_t>(INT32_MAX)) {
    const int *offsets = mesh.faceOffsets.data();
    // Collects the differing bits of every offset and stays zero only if all of them match. A quad
    // after one triangle gives offsets 0, 3, 7 against 0, 3, 6, and 7 ^ 6 leaves 1.
    uint32_t mismatch = 0;
    for (size_t face = 0; face < count; ++face)
      mismatch |= static_cast<uint32_t>(offsets[face]) ^ (static_cast<uint32_t>(face) * static_cast<uint32_t>(size));
    if (mismatch == 0) return size;
  }
  // Reached when the quick pass did not settle the matter. It finds the first face that differs so
  // the message can name it; a size below 3 is refused at face 0.
  for (size_t face = 0; face < mesh.faceCount(); ++face)
    if (mesh.faceSize(face) != size || size < 3)
      refuse(Err_IncompatibleMesh, "face " + std::to_string(face) + " has " + std::to_string(mesh.faceSize(face)) +
                                       " vertices; SELAFIN elements all have " + std::to_string(std::max(size, 3)));
  return size;
}

Header meshHeader(const Mesh &mesh) {
  // Both counts are stored as 32-bit integers, so this must come before the casts below.
  if (mesh.vertexCount() > static_cast<size_t>(INT32_MAX) || mesh.faceCount() > static_cast<size_t>(INT32_MAX))
    refuse(Err_IncompatibleMesh, "more vertices or faces than a SELAFIN file can count");
  Header header;
  header.title = "Selafin file created by MDAL library";
  // 72 characters of text and the 8 of "SERAFIND" make a title record of 80 bytes. The mark goes
  // with the 8-byte reals that Header starts with.
  header.title.resize(kTitleTextBytes, ' ');
  header.title += "SERAFIND";
  header.counts = {static_cast<int32_t>(mesh.faceCount()), static_cast<int32_t>(mesh.vertexCount()),
                   verticesPerFace(mesh), 1};
  return header;
}

// `count` doubles `stride` apart as one record's reals.
void addReals(RecordWriter &out, const double *values, size_t stride, size_t count) {
  // `first` counts items, so it is scaled by the stride. For the y values of a vector the caller
  // passes the address of the first y and stride 2, and item k is read from values[2 * k].
  out.addEncoded(count, out.realSize(), [&](size_t first, size_t piece, unsigned char *at) {
    selafin::encodeReals(values + stride * first, stride, piece, out.realSize(), out.bigEndian(), at);
  });
}

void writeMeshGeometry(RecordWriter &out, const Mesh &mesh) {
  const MeshArray<int> &indices = mesh.faceIndices;
  // The length field is signed and 32 bits wide, so more than 536870911 indices make the writer's
  // ok() false, which commit() turns into a refusal.
  out.begin(uint64_t{4} * indices.size());
  out.addEncoded(indices.size(), 4, [&](size_t first, size_t count, unsigned char *at) {
    selafin::encodeVertexNumbers(indices.data() + first, count, out.bigEndian(), at);
  });
  out.end();
  const size_t vertices = mesh.vertexCount();
  // Boundary points: none, all zeros, which the file holds without their being written.
  out.begin(uint64_t{4} * vertices);
  out.skip(uint64_t{4} * vertices);
  out.end();
  // X and Y from one pass over the vertices, each block of both written to its place.
  const size_t realSize = out.realSize();
  const uint64_t payload = uint64_t{realSize} * vertices;
  out.begin(payload);
  // Taken after begin(), so it is the offset of the first X value and not of the length field
  // before it. The closing length written by end() follows the skipped payload.
  const uint64_t xAt = out.position();
  out.skip(payload);
  out.end();
  out.begin(payload);
  const uint64_t yAt = out.position();
  out.skip(payload);
  out.end();
  out.flush();
  // A mesh without vertices gives empty buffers, and the loop below does not run.
  const size_t block = std::min(vertices, kCoordinateBlock);
  std::vector<unsigned char> x(block * realSize), y(block * realSize);
  const double *coordinates = mesh.coordinates.data();
  for (size_t first = 0; first < vertices; first += kCoordinateBlock) {
    const size_t count = std::min(kCoordinateBlock, vertices - first);
    // Coordinates lie three doubles to a vertex, and the third is not written. The second block
    // starts at vertex 16384, so its x is double 49152 and its y double 49153; with 8-byte reals
    // it lands 131072 bytes into each payload.
    selafin::encodeReals(coordinates + 3 * first, 3, count, realSize, out.bigEndian(), x.data());
    selafin::encodeReals(coordinates + 3 * first + 1, 3, count, realSize, out.bigEndian(), y.data());
    out.writeAt(xAt + realSize * first, x.data(), count * realSize);
    out.writeAt(yAt + realSize * first, y.data(), count * realSize);
  }
}

void commit(AtomicFile &output, RecordWriter &out) {
  // The flush comes first because the end of the file may still be in the buffer. It also leaves
  // the writer's destructor nothing to write once the output is committed. A record that was too
  // long is refused before the output is committed, since its length field would be wrong.
  out.flush();
  if (!out.ok()) refuse(Err_FailToWriteToDisk, "a record is too long for a SELAFIN file: " + output.target());
  if (!output.commit()) refuse(Err_FailToWriteToDisk, "Could not write file " + output.target());
}

void openOrRefuse(const AtomicFile &output) {
  if (!output.isOpen())
    refuse(Err_FailToWriteToDisk,
           "Could not open file " + output.target() + (output.problem().empty() ? "" : ": " + output.problem()));
}

// The bytes [from, to) of the old file, as they are.
void copyBytes(const SelafinFile &file, uint64_t from, uint64_t to, RecordWriter &out,
               std::vector<unsigned char> &chunk) {
  std::string message;
  // The caller's buffer is reused from one call to the next, so copying many time steps does not
  // allocate for each.
  chunk.resize(kCopyChunk);
  for (uint64_t at = from; at < to; at += kCopyChunk) {
    // The last piece may be shorter: 2.5 MiB is copied as 1, 1 and 0.5 MiB.
    const size_t size = static_cast<size_t>(std::min<uint64_t>(kCopyChunk, to - at));
    if (!file.readBytes(at, size, chunk.data(), message))
      refuse(Err_FailToWriteToDisk, "cannot copy " + file.path() + ": " + message);
    out.addBytes(chunk.data(), size);
  }
}

// One values record of the group's dataset: the scalar, or one component of the vector.
void writeValues(RecordWriter &out, const Dataset &dataset, size_t vertices, Component component) {
  // A vector's values are interleaved as x0, y0, x1, y1. Each call reads both components and
  // encodes one of them, so a vector dataset is read twice, once per record.
  const size_t stride = component == Component::Scalar ? 1 : 2;
  const size_t offset = component == Component::Y ? 1 : 0;
  std::vector<double> chunk(std::min(kValueChunk, vertices) * stride);
  out.begin(uint64_t{out.realSize()} * vertices);
  for (size_t first = 0; first < vertices; first += kValueChunk) {
    const size_t count = std::min(kValueChunk, vertices - first);
    // Positions and counts here are in doubles, not vertices. The record's length is already
    // written by now, so a failed read has to abandon the file, which the exception does by
    // skipping commit().
    if (!dataset.copyValues(first * stride, count * stride, chunk.data()))
      refuse(Err_InvalidData, "cannot read the values of the group");
    addReals(out, chunk.data() + offset, stride, count);
  }
  out.end();
}

void writeGroupValues(RecordWriter &out, const DatasetGroup &group, size_t step, size_t vertices) {
  const Dataset &dataset = *group.datasets[step];
  if (group.isScalar) {
    writeValues(out, dataset, vertices, Component::Scalar);
  } else {
    // X before Y, the order in which groupVariableNames() lists the names; records are matched to
    // names by position alone.
    writeValues(out, dataset, vertices, Component::X);
    writeValues(out, dataset, vertices, Component::Y);
  }
}

std::vector<std::string> groupVariableNames(const DatasetGroup &group) {
  const std::string name = group.name();
  if (group.isScalar) return {selafin::variableRecordName(name, Component::Scalar)};
  return {selafin::variableRecordName(name, Component::X), selafin::variableRecordName(name, Component::Y)};
}

// YYYY, MM, DD, hh, mm, ss of a reference time, seconds rounded; none for years before 1.
std::optional<std::vector<int32_t>> dateRecord(const DateTime &time) {
  if (!time.isValid()) return std::nullopt;
  // Half a second is added and the fraction then dropped by the scan, so 12:00:00.600 becomes
  // 12:00:01.100 and is stored as 12:00:01. Adding it to the time, not to the seconds field, lets
  // a carry reach the minutes, hours and date.
  const std::string text = time.plusMilliseconds(500).toIso8601();
  int year, month, day, hour, minute, second;
  if (text.empty() || std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &year, &month, &day, &hour, &minute, &second) != 6)
    return std::nullopt;
  return std::vector<int32_t>{year, month, day, hour, minute, second};
}

void checkGroupFitsMesh(const DatasetGroup &group, size_t vertices) {
  // For 1000 vertices a scalar dataset must hold 1000 values and a vector 2000. The ranges
  // writeValues() asks for rest on this.
  const size_t components = group.isScalar ? 1 : 2;
  for (const auto &dataset : group.datasets)
    if (dataset->valueStoreSize() != vertices * components)
      refuse(Err_IncompatibleDataset, "a dataset of the group does not hold a value per vertex of the file");
}

// The mesh and the group in one file (the group's URI does not exist yet).
void writeMeshAndGroup(const DatasetGroup &group) {
  const Mesh &mesh = *group.mesh();
  Header header = meshHeader(mesh);
  header.variableNames = groupVariableNames(group);
  header.date = dateRecord(group.referenceTime);
  checkGroupFitsMesh(group, mesh.vertexCount());

  AtomicFile output(group.uri);
  openOrRefuse(output);
  // Declared after `output`, so it is destroyed first: its destructor flushes into the file and
  // needs it alive when an exception unwinds.
  RecordWriter out(output, header.bigEndian, header.realSize);
  writeHeader(out, header);
  writeMeshGeometry(out, mesh);
  for (size_t step = 0; step < group.datasets.size(); ++step) {
    out.realRecord(toUnit(group.datasets[step]->timeMs, TimeUnit::Seconds));
    writeGroupValues(out, group, step, mesh.vertexCount());
  }
  commit(output, out);
}

// The file rewritten with the group's variables after its own. The file has one time axis: a
// group joining variables already there must have their time steps, and keeps its own times only
// when they are those (MDAL would write the values under the file's times, whatever the group's).
void appendGroup(const DatasetGroup &group, const SelafinFile &file) {
  const selafin::SelafinHeader &old = file.header();
  const size_t vertices = static_cast<size_t>(old.vertexCount);
  if (old.vertexCount != group.mesh()->vertexCount())
    refuse(Err_IncompatibleMesh, file.path() + " has " + std::to_string(old.vertexCount) + " vertices, the mesh " +
                                     std::to_string(group.mesh()->vertexCount()));
  checkGroupFitsMesh(group, vertices);
  // A file without variables has no values tied to its time axis, so the group's steps and times
  // replace whatever steps it had.
  const bool hasVariables = !old.variableNames.empty();
  const size_t steps = hasVariables ? file.stepCount() : group.datasets.size();
  if (hasVariables) {
    if (group.datasets.size() != steps)
      refuse(Err_IncompatibleDataset, "the group has " + std::to_string(group.datasets.size()) + " time steps, " +
                                          file.path() + " " + std::to_string(steps));
    // Compared in milliseconds through the conversion the reader uses for dataset times, so a
    // group carrying times read from this file matches them exactly.
    for (size_t step = 0; step < steps; ++step)
      if (toMilliseconds(file.stepTimes()[step], TimeUnit::Seconds) != group.datasets[step]->timeMs)
        refuse(Err_IncompatibleDataset,
               "time step " + std::to_string(step) + " of the group is not at the time of " + file.path() + "'s");
  }

  Header header;
  // Byte order and real size must stay those of the old file, because its geometry and values are
  // copied below as raw bytes and not encoded again.
  header.title = old.title;
  header.bigEndian = old.bigEndian;
  header.realSize = old.realSize;
  header.variableNames = old.variableNames;
  // The new names go last, as the new values do in each time step.
  for (std::string &name : groupVariableNames(group)) header.variableNames.push_back(std::move(name));
  header.parameters.assign(old.parameters.begin(), old.parameters.end());
  // The old file's date wins over the group's reference time, which is used only when the file has
  // none.
  header.date = old.hasDate
                    ? std::optional<std::vector<int32_t>>(std::vector<int32_t>(old.date.begin(), old.date.end()))
                    : dateRecord(group.referenceTime);
  header.counts = {static_cast<int32_t>(old.elementCount), static_cast<int32_t>(old.vertexCount),
                   static_cast<int32_t>(old.verticesPerElement), 1};

  // The path is that of the file being read, so the copying below relies on the old contents
  // staying in place until commit().
  AtomicFile output(group.uri);
  openOrRefuse(output);
  RecordWriter out(output, header.bigEndian, header.realSize);
  writeHeader(out, header);
  std::vector<unsigned char> chunk;
  // Connectivity, boundary points and coordinates: the records from the connectivity's length
  // field to the first time step.
  copyBytes(file, old.connectivityOffset - 4, old.firstStepOffset, out, chunk);
  // The payload and its two 4-byte length fields: 1000 vertices of 4-byte reals take 4008 bytes.
  const uint64_t valuesRecord = old.vertexCount * old.realSize + 8;
  for (size_t step = 0; step < steps; ++step) {
    // The file's own time is written back as it was read, without a detour through milliseconds
    // that could round it.
    out.realRecord(hasVariables ? file.stepTimes()[step] : toUnit(group.datasets[step]->timeMs, TimeUnit::Seconds));
    if (hasVariables) {
      // valuesOffset() gives the start of the payload, so 4 bytes back is the opening length
      // field. The old variables' records follow one another, so a step is copied as one range:
      // three records of 4008 bytes are 12024 bytes.
      const uint64_t first = file.valuesOffset(step, 0) - 4;
      copyBytes(file, first, first + valuesRecord * old.variableNames.size(), out, chunk);
    }
    writeGroupValues(out, group, step, vertices);
  }
  commit(output, out);
}

// Runs `write` and returns whether it finished. The three kinds of failure below are recorded as a
// status; any other exception passes through to the caller.
template <typename Write>
bool recordWriteFaults(Write &&write) {
  try {
    write();
    return true;
  } catch (const WriteFault &fault) {
    recordError(fault.status, kDriver, fault.message);
  } catch (const SelafinFault &fault) {
    recordError(fault.status, kDriver, fault.message);
  } catch (const std::bad_alloc &) {
    recordError(Err_NotEnoughMemory, kDriver, "Not enough memory to write the file");
  }
  return false;
}

}  // namespace

void writeSelafinMesh(const std::string &file, const Mesh &mesh) {
  recordWriteFaults([&] {
    // Built before the output is opened, so a mesh that SELAFIN cannot hold is refused without
    // creating a file.
    const Header header = meshHeader(mesh);
    AtomicFile output(file);
    openOrRefuse(output);
    RecordWriter out(output, header.bigEndian, header.realSize);
    writeHeader(out, header);
    writeMeshGeometry(out, mesh);
    commit(output, out);
  });
}

bool writeSelafinGroup(const DatasetGroup &group) {
  return recordWriteFaults([&] {
    if (group.location != DataOnVertices) refuse(Err_IncompatibleDataset, "SELAFIN holds values on vertices only");
    if (!fileExists(group.uri)) return writeMeshAndGroup(group);
    // An existing file that does not open as SELAFIN throws here and is left as it is, not
    // replaced by a new one.
    const std::shared_ptr<const SelafinFile> file = SelafinFile::open(group.uri, true);
    appendGroup(group, *file);
  });
}

}  // namespace mdal
