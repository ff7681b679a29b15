/*
 * Opens a SELAFIN file, works out where each record lies and serves later reads by position.
 * Opening walks the header with a cursor that checks each record's length fields, and stores the
 * offsets, the real width and the size of one time step. Since the steps are equally long, the
 * position of any values record then follows by arithmetic, without a table. Header faults are
 * thrown as SelafinFault, while the later reads return false with a message. After opening, only
 * the read-ahead slots change, under their mutex.
 */
#include "drivers/selafin/selafin_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "drivers/selafin/selafin_bytes.hpp"
#include "util/file_contents.hpp"

namespace mdal::selafin {

namespace {

constexpr uint64_t kTitleBytes = 80;
constexpr uint64_t kNameBytes = 32;
constexpr uint64_t kMarkerBytes = 4;
// A read-ahead slot: a few hundred kilobytes of a values record.
constexpr size_t kReadAheadBytes = size_t{1} << 18;

[[noreturn]] void fail(const std::string &message) { throw SelafinFault{Err_UnknownFormat, message}; }

// Walks the records of the header from the start of the file.
class RecordCursor {
 public:
  // The byte order is copied, so it must be known before the cursor is made.
  RecordCursor(const SelafinFile &file, bool bigEndian) : file_(file), bigEndian_(bigEndian) {}

  uint64_t position() const { return position_; }

  // The payload of a record of exactly `expected` bytes, read whole.
  std::string small(const char *what, uint64_t expected) {
    // The record is checked against the file before the buffer is allocated, so a damaged length
    // cannot cause a large allocation.
    const uint64_t payload = skip(what, expected);
    std::string bytes(static_cast<size_t>(expected), '\0');
    std::string message;
    if (!file_.readBytes(payload, bytes.size(), bytes.data(), message)) fail(std::string("cannot read ") + what);
    return bytes;
  }

  std::vector<int32_t> ints(const char *what, size_t count) {
    const std::string bytes = small(what, count * 4);
    std::vector<int32_t> values(count);
    for (size_t i = 0; i < count; ++i) values[i] = loadInt32(bytes.data() + 4 * i, bigEndian_);
    return values;
  }

  // Checks the record at the cursor holds `expected` bytes and steps over it; returns the
  // payload's position.
  uint64_t skip(const char *what, uint64_t expected) {
    const uint64_t length = nextLength(what);
    if (length != expected)
      fail(std::string("record of ") + what + " holds " + std::to_string(length) + " bytes instead of " +
           std::to_string(expected));
    return stepOver(what, length);
  }

  // The length of the record at the cursor, checked against the end of the file.
  uint64_t nextLength(const char *what) {
    // The subtraction cannot wrap: the cursor starts at 0 and moves only past records found to lie
    // inside the file.
    if (file_.fileSize() - position_ < 2 * kMarkerBytes) fail(std::string("file ends before the record of ") + what);
    unsigned char marker[4];
    std::string message;
    if (!file_.readBytes(position_, 4, marker, message)) fail(std::string("cannot read the record of ") + what);
    const int32_t length = loadInt32(marker, bigEndian_);
    // The sign is tested first, as the cast would turn a negative length into a huge one. With 100
    // bytes left, the longest payload accepted is 92, which leaves room for both length fields.
    if (length < 0 || static_cast<uint64_t>(length) > file_.fileSize() - position_ - 2 * kMarkerBytes)
      fail(std::string("record of ") + what + " is longer than the file");
    return static_cast<uint64_t>(length);
  }

 private:
  uint64_t stepOver(const char *what, uint64_t length) {
    const uint64_t payload = position_ + kMarkerBytes;
    unsigned char marker[4];
    std::string message;
    // The closing length is compared only once it has been read. The cursor moves after both
    // checks, so it rests on a record boundary.
    if (!file_.readBytes(payload + length, 4, marker, message) ||
        loadInt32(marker, bigEndian_) != static_cast<int32_t>(length))
      fail(std::string("record of ") + what + " does not end as it starts");
    position_ = payload + length + kMarkerBytes;
    return payload;
  }

  const SelafinFile &file_;
  bool bigEndian_;
  uint64_t position_ = 0;
};

// a * b, or a fault when it does not fit in 64 bits.
uint64_t product(uint64_t a, uint64_t b, const char *what) {
  uint64_t result;
  if (__builtin_mul_overflow(a, b, &result)) fail(std::string(what) + " does not fit in the file");
  return result;
}

}  // namespace

SelafinFile::SelafinFile(std::string path, int fd, uint64_t size) : path_(std::move(path)), fd_(fd), fileSize_(size) {}

SelafinFile::~SelafinFile() { ::close(fd_); }

std::shared_ptr<const SelafinFile> SelafinFile::open(const std::string &path, bool withTimeSteps) {
  const int fd = openRegularFile(path);
  if (fd < 0) throw SelafinFault{Err_FileNotFound, "Could not open file " + path};
  struct stat info {};
  // No object owns the descriptor yet, so it has to be closed by hand on this path.
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    throw SelafinFault{Err_FileNotFound, "Could not open file " + path};
  }
  // From here the object owns the descriptor, and a fault thrown while parsing closes it through
  // the destructor. The constructor is private, which rules out make_shared.
  std::shared_ptr<SelafinFile> file(new SelafinFile(path, fd, static_cast<uint64_t>(info.st_size)));
  file->parseHeader();
  if (withTimeSteps) file->parseTimeSteps();
  return file;
}

void SelafinFile::parseHeader() {
  // The first record is the 80-byte title: its length field tells the byte order.
  unsigned char first[4];
  std::string message;
  if (!readBytes(0, 4, first, message)) fail("not a SELAFIN file");
  // Only one order can match: the bytes 00 00 00 50 are 80 read as big-endian, but 0x50000000 read
  // as little-endian.
  if (loadInt32(first, true) == static_cast<int32_t>(kTitleBytes))
    header_.bigEndian = true;
  else if (loadInt32(first, false) == static_cast<int32_t>(kTitleBytes))
    header_.bigEndian = false;
  else
    fail("not a SELAFIN file");

  SelafinHeader &h = header_;
  RecordCursor records(*this, h.bigEndian);
  h.title = records.small("title", kTitleBytes);

  const std::vector<int32_t> variableCounts = records.ints("variable counts", 2);
  // Every variable name takes a record of its own: a count the file cannot hold is refused
  // before the loop.
  const uint64_t nameRecordBytes = kNameBytes + 2 * kMarkerBytes;
  // A name record takes 32 + 8 = 40 bytes, so a file of 4000 bytes can hold no more than 100
  // names. The bound also limits the reserve below.
  if (variableCounts[0] < 0 || static_cast<uint64_t>(variableCounts[0]) > fileSize_ / nameRecordBytes)
    fail("variable count " + std::to_string(variableCounts[0]) + " does not fit in the file");
  h.variableNames.reserve(static_cast<size_t>(variableCounts[0]));
  for (int32_t i = 0; i < variableCounts[0]; ++i) h.variableNames.push_back(records.small("variable name", kNameBytes));

  const std::vector<int32_t> parameters = records.ints("parameters", 10);
  std::copy(parameters.begin(), parameters.end(), h.parameters.begin());
  // IPARAM(7) is the number of planes of a 3D file.
  if (h.parameters[6] != 0 && h.parameters[6] != 1)
    throw SelafinFault{Err_MissingDriver, "File " + path_ + " would need additional parsing"};
  // The date record is present only when this flag is 1. Reading it regardless would take the
  // counts record for a date and fail on its length.
  if (h.parameters[9] == 1) {
    const std::vector<int32_t> date = records.ints("date", 6);
    std::copy(date.begin(), date.end(), h.date.begin());
    h.hasDate = true;
  }

  const std::vector<int32_t> counts = records.ints("element and vertex counts", 4);
  if (counts[0] < 0 || counts[1] < 0 || counts[2] < 0) fail("negative element or vertex count");
  h.elementCount = static_cast<uint64_t>(counts[0]);
  h.vertexCount = static_cast<uint64_t>(counts[1]);
  h.verticesPerElement = static_cast<uint64_t>(counts[2]);
  // Elements without vertices take no bytes, so nothing else would bound their count.
  if (h.verticesPerElement == 0 && h.elementCount != 0) fail("elements of no vertices");

  const uint64_t connectivityInts = product(h.elementCount, h.verticesPerElement, "connectivity");
  // The length must match exactly: 1000 triangles need 3000 numbers, hence 12000 bytes. This ties
  // the element count to the file's real size before anyone allocates for it.
  h.connectivityOffset = records.skip("connectivity", product(connectivityInts, 4, "connectivity"));
  records.skip("boundary points", product(h.vertexCount, 4, "boundary points"));

  // The reals are as wide as the X record says.
  const uint64_t xBytes = records.nextLength("x coordinates");
  if (h.vertexCount == 0) {
    if (xBytes != 0) fail("record of x coordinates is not empty for a mesh without vertices");
    // An empty record says nothing about the width, so the last character of the title decides.
    h.realSize = h.title.size() == kTitleBytes && h.title.back() == 'D' ? 8 : 4;
  } else {
    if (xBytes % h.vertexCount != 0 || (xBytes / h.vertexCount != 4 && xBytes / h.vertexCount != 8))
      fail("record of x coordinates has " + std::to_string(xBytes) + " bytes for " + std::to_string(h.vertexCount) +
           " vertices: neither single nor double precision");
    h.realSize = static_cast<size_t>(xBytes / h.vertexCount);
  }
  h.xOffset = records.skip("x coordinates", xBytes);
  // Requiring the length of the X record here gives both axes the same width, which readers of the
  // coordinates rely on.
  h.yOffset = records.skip("y coordinates", xBytes);
  h.firstStepOffset = records.position();

  // With 100 vertices, 4-byte reals and 2 variables, a values record takes 408 bytes, the time
  // record 12 and a step 12 + 2 * 408 = 828. A step is at least 12 bytes even without variables,
  // so dividing by it later is valid.
  const uint64_t valuesRecord = xBytes + 2 * kMarkerBytes;
  if (__builtin_add_overflow(h.realSize + 2 * kMarkerBytes, product(valuesRecord, h.variableNames.size(), "time step"),
                             &stepSize_))
    fail("time step does not fit in the file");
}

void SelafinFile::parseTimeSteps() {
  // The steps are as many as fit in the rest of the file; a partly written last step is left out.
  const uint64_t steps = (fileSize_ - header_.firstStepOffset) / stepSize_;
  stepTimes_.reserve(static_cast<size_t>(steps));
  for (uint64_t step = 0; step < steps; ++step) {
    const uint64_t record = header_.firstStepOffset + step * stepSize_;
    // Sized for the wider case, an 8-byte time between its two length fields; a 4-byte time uses
    // the first 12 bytes.
    unsigned char bytes[4 + 8 + 4];
    std::string message;
    const size_t size = 2 * kMarkerBytes + header_.realSize;
    if (!readBytes(record, size, bytes, message)) fail("cannot read the time of step " + std::to_string(step));
    const int32_t length = static_cast<int32_t>(header_.realSize);
    // Only the time record of a step is verified while opening, which keeps it to one small read
    // per step. The values records have checkRecord for that.
    if (loadInt32(bytes, header_.bigEndian) != length ||
        loadInt32(bytes + 4 + header_.realSize, header_.bigEndian) != length)
      fail("record of the time of step " + std::to_string(step) + " is damaged");
    stepTimes_.push_back(loadReal(bytes + 4, header_.realSize, header_.bigEndian));
  }
}

// Neither argument is checked, so the caller keeps them within the step and variable counts. In
// the 828-byte example, step 1 and variable 1 lie 828 + 12 + 408 + 4 = 1252 bytes after the first
// step. The layout must stay in line with the step size computed in parseHeader.
uint64_t SelafinFile::valuesOffset(size_t step, size_t variable) const {
  const uint64_t valuesRecord = header_.vertexCount * header_.realSize + 2 * kMarkerBytes;
  return header_.firstStepOffset + step * stepSize_ + (header_.realSize + 2 * kMarkerBytes) + variable * valuesRecord +
         kMarkerBytes;
}

bool SelafinFile::readBytes(uint64_t offset, size_t size, void *out, std::string &message) const {
  // A negative result is a system error described by errno; a short count means the file ended
  // early.
  const int64_t got = readFully(fd_, out, size, offset);
  if (got == static_cast<int64_t>(size)) return true;
  message = got < 0
                ? std::string("read failed: ") + std::strerror(errno)
                : "the file ends before byte " + std::to_string(offset + size) + " (cut short since it was opened?)";
  return false;
}

bool SelafinFile::checkRecord(uint64_t offset, uint64_t payloadBytes, std::string &message) const {
  unsigned char head[4], tail[4];
  // The offset is that of the payload, so the opening length sits 4 bytes before it. Testing for a
  // smaller offset first keeps the unsigned subtraction from wrapping.
  if (offset < kMarkerBytes || !readBytes(offset - kMarkerBytes, 4, head, message) ||
      !readBytes(offset + payloadBytes, 4, tail, message))
    return false;
  const int32_t expected = static_cast<int32_t>(payloadBytes);
  if (loadInt32(head, header_.bigEndian) == expected && loadInt32(tail, header_.bigEndian) == expected) return true;
  message =
      "a values record does not hold " + std::to_string(payloadBytes) + " bytes (file changed since it was opened?)";
  return false;
}

bool SelafinFile::readInts(uint64_t offset, size_t count, int32_t *out, std::string &message) const {
  if (!readBytes(offset, count * 4, out, message)) return false;
  // The integers are swapped where they lie, so no second buffer is needed.
  if (header_.bigEndian != hostIsBigEndian())
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(out[i])));
  return true;
}

bool SelafinFile::readReals(uint64_t offset, size_t count, double *out, std::string &message) const {
  const size_t realSize = header_.realSize;
  const size_t bytes = count * realSize;
  if (bytes > kReadAheadBytes) {
    // Large requests go straight to the caller's buffer, converted in place from the back
    // (a double is never narrower than the real it comes from).
    auto *raw = reinterpret_cast<unsigned char *>(out);
    if (!readBytes(offset, bytes, raw, message)) return false;
    loadReals(raw, count, realSize, header_.bigEndian, out);
    return true;
  }
  // The lock is held until the values are decoded, because the source pointer refers to a slot
  // that another thread could otherwise refill.
  std::lock_guard<std::mutex> lock(readAheadMutex_);
  const unsigned char *source = nullptr;
  // A slot serves a request only if it covers all of it. A slot at offset 1000 with 262144 bytes
  // serves 8000 bytes at 9000, starting 8000 bytes in. The offsets are compared before
  // subtracting, so the difference cannot wrap.
  for (const ReadAhead &slot : readAhead_)
    if (offset >= slot.offset && offset - slot.offset + bytes <= slot.bytes.size() && !slot.bytes.empty())
      source = slot.bytes.data() + (offset - slot.offset);
  if (source == nullptr) {
    ReadAhead &slot = readAhead_[nextSlot_];
    // The slots are refilled in turn, whichever was used last.
    nextSlot_ = (nextSlot_ + 1) % readAhead_.size();
    // As much as the file has of the read-ahead window, at least what was asked for.
    const uint64_t available = offset < fileSize_ ? fileSize_ - offset : 0;
    // A request reaching past the known end is still tried in full, so that the short read below
    // reports it.
    const size_t size = static_cast<size_t>(std::max<uint64_t>(bytes, std::min<uint64_t>(kReadAheadBytes, available)));
    slot.bytes.resize(size);
    const int64_t got = readFully(fd_, slot.bytes.data(), size, offset);
    if (got < static_cast<int64_t>(bytes)) {
      // The buffer may be partly overwritten while the slot still has its former offset, so it is
      // emptied to keep later requests from matching it.
      slot.bytes.clear();
      message =
          got < 0 ? std::string("read failed: ") + std::strerror(errno)
                  : "the file ends before byte " + std::to_string(offset + bytes) + " (cut short since it was opened?)";
      return false;
    }
    // Trimming to what was read keeps the coverage test above from accepting bytes that never came
    // from the file.
    slot.bytes.resize(static_cast<size_t>(got));
    slot.offset = offset;
    source = slot.bytes.data();
  }
  loadReals(source, count, realSize, header_.bigEndian, out);
  return true;
}

}  // namespace mdal::selafin
