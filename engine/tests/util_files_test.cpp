/*
 * Exercises file reading, atomic saving and text splitting against real files in temporary
 * directories. The saving tests follow one pattern: put an old file in place, write through
 * AtomicFile or AtomicPath, then compare the target's contents and count the directory's entries
 * to catch temporaries left behind. New contents may appear only after commit; an object destroyed
 * without it must leave the old file as it was. FIFOs, devices and symlinks are included because
 * opening or renaming over them acts differently from ordinary files.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "api_test_support.hpp"
#include "util/atomic_file.hpp"
#include "util/file_contents.hpp"
#include "util/text.hpp"

namespace {

using zorvane_test::TempDir;

// The fallback text differs from every content the tests write, so a failed read cannot pass for
// an empty file.
std::string contentsOf(const std::string &path) { return mdal::readFileContents(path).value_or("<unreadable>"); }

// Counts direct entries only, without descending. The empty braces make a default
// directory_iterator, which is the end of the range.
size_t entriesIn(const std::filesystem::path &dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(FileContents, ReadsWholeFilesAndHeads) {
  TempDir dir;
  // The explicit length keeps the zero byte and the x after it; built from the bare literal, the
  // string would stop after 10 characters.
  const std::string path = dir.write("a.txt", std::string("ply\nformat\0x", 12));
  EXPECT_EQ(contentsOf(path), std::string("ply\nformat\0x", 12));
  EXPECT_EQ(mdal::readFileHead(path, 3), "ply");
  // Asking for more than the file holds gives what is there, 12 bytes, and is not an error.
  EXPECT_EQ(mdal::readFileHead(path, 100).size(), 12u);
  EXPECT_EQ(contentsOf(dir.write("empty", "")), "");
}

TEST(FileContents, DirectoriesExistButCannotBeRead) {
  TempDir dir;
  EXPECT_TRUE(mdal::fileExists(dir.path().string()));
  EXPECT_FALSE(mdal::readFileContents(dir.path().string()).has_value());
  EXPECT_EQ(mdal::readFileHead(dir.path().string(), 10), "");
  EXPECT_FALSE(mdal::fileExists(dir.file("missing")));
  EXPECT_FALSE(mdal::readFileContents(dir.file("missing")).has_value());
}

// A plain open of a FIFO for reading waits until a writer appears, and /dev/zero never reaches an
// end, so a reader without a file type check would hang this test instead of failing it.
TEST(FileContents, FifosAndDevicesAreNeverReadSoNothingBlocks) {
  TempDir dir;
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(mdal::fileExists(fifo)) << "it exists, opening must not wait for a writer";
  EXPECT_FALSE(mdal::readFileContents(fifo).has_value());
  EXPECT_EQ(mdal::readFileHead(fifo, 16), "");
  EXPECT_FALSE(mdal::readFileContents("/dev/zero").has_value());
  EXPECT_EQ(mdal::openRegularFile(fifo), -1);
  EXPECT_EQ(mdal::openRegularFile(dir.path().string()), -1);
  const int fd = mdal::openRegularFile(dir.write("plain", "abc"));
  ASSERT_GE(fd, 0);
  char buffer[4] = {};
  // Four bytes are asked for and three come back, so the descriptor stands at the start of the
  // file. The caller owns it and closes it.
  EXPECT_EQ(::read(fd, buffer, 4), 3);
  ::close(fd);
}

TEST(AtomicFile, CommitReplacesTheTargetAndLeavesNoTemporary) {
  TempDir dir;
  const std::string target = dir.write("mesh.ply", "old");
  {
    // The inner scope destroys the AtomicFile before the entries are counted, so whatever its
    // destructor does is part of the check.
    mdal::AtomicFile file(target);
    ASSERT_TRUE(file.isOpen());
    file.write("new ");
    file.write(std::string("contents"));
    EXPECT_EQ(contentsOf(target), "old") << "the target must not change before commit";
    EXPECT_TRUE(file.commit());
  }
  EXPECT_EQ(contentsOf(target), "new contents");
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(AtomicFile, PositionalWritesFillTheirPlacesAndGapsReadAsZeros) {
  TempDir dir;
  const std::string target = dir.file("records.bin");
  {
    mdal::AtomicFile file(target);
    file.write("head");          // buffered, flushed before the first positional write
    file.writeAt(10, "end", 3);  // past the end: bytes 4..9 never written
    file.writeAt(2, "AD", 2);    // over buffered bytes already in the file
    file.write("!");             // sequential writes go on where they left off
    ASSERT_TRUE(file.commit());
  }
  // The buffered head fills bytes 0 to 3, AD then replaces 2 and 3, and the exclamation mark lands
  // at 4 because writeAt does not move the sequential position. Bytes 5 to 9 stay zero and end
  // takes 10 to 12, which makes 13 bytes.
  EXPECT_EQ(contentsOf(target), std::string("heAD!\0\0\0\0\0end", 13));
}

TEST(AtomicFile, AbandonedWriteKeepsTheOldFile) {
  TempDir dir;
  const std::string target = dir.write("mesh.ply", "old");
  {
    mdal::AtomicFile file(target);
    file.write("half written");
  }
  EXPECT_EQ(contentsOf(target), "old");
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(AtomicFile, NewFileGetsOrdinaryPermissions) {
  TempDir dir;
  const std::string target = dir.file("fresh.ply");
  mdal::AtomicFile file(target);
  file.write("x");
  ASSERT_TRUE(file.commit());
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // umask can only be read by setting it, so it is set to 0 and put back at once. It belongs to
  // the whole process: a file created between the two calls would get the wrong mode.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // With the common mask 022 this expects 0644. A temporary made with owner-only permissions must
  // not pass them on to the saved file.
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(AtomicFile, MissingDirectoryFailsCleanly) {
  TempDir dir;
  mdal::AtomicFile file(dir.file("no/such/dir/mesh.ply"));
  EXPECT_FALSE(file.isOpen());
  // Writing to a file that never opened must be harmless; the failure shows again in the result of
  // commit.
  file.write("ignored");
  EXPECT_FALSE(file.commit());
}

TEST(AtomicFile, SymlinksAreFollowedAndTheFileTheyNameIsReplaced) {
  TempDir dir;
  const std::string real = dir.write("real.ply", "old");
  const std::string link = dir.file("link.ply");
  // The link holds a relative name, which counts from the link's own directory and not from the
  // working directory of the test.
  ASSERT_EQ(::symlink("real.ply", link.c_str()), 0);
  mdal::AtomicFile file(link);
  ASSERT_TRUE(file.isOpen()) << file.problem();
  file.write("new");
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(contentsOf(real), "new");
  struct stat info {};
  // lstat describes the link itself; stat would follow it and report the regular file.
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays a link";
  EXPECT_EQ(entriesIn(dir.path()), 2u);
}

// Refused before anything is written, also for root, whom the kernel would let rename over them.
TEST(AtomicFile, TargetsThatMustNotBeReplacedAreRefusedAndLeftAlone) {
  TempDir dir;
  const std::string readOnly = dir.write("read_only.2dm", "old");
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  const std::string fifo = dir.file("pipe.2dm");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string loop = dir.file("loop.2dm");
  // A link that names itself can never be resolved to a file.
  ASSERT_EQ(::symlink("loop.2dm", loop.c_str()), 0);
  for (const std::string &target : {readOnly, fifo, std::string("/dev/null"), dir.path().string(), loop}) {
    mdal::AtomicFile file(target);
    EXPECT_FALSE(file.isOpen()) << target;
    EXPECT_FALSE(file.problem().empty()) << target;
    EXPECT_FALSE(file.commit()) << target;
    // checkSaveTarget has to give the same answer as AtomicFile, so that a caller can ask before
    // doing any work.
    EXPECT_FALSE(mdal::checkSaveTarget(target).allowed) << target;
  }
  EXPECT_EQ(contentsOf(readOnly), "old");
  // The three entries are the read-only file, the FIFO and the looping link; a temporary made for
  // any refused target would raise the count.
  EXPECT_EQ(entriesIn(dir.path()), 3u);
}

TEST(AtomicFile, NamesOfTheLongestLegalLengthSave) {
  TempDir dir;
  // 251 letters and the four of the extension make 255 bytes, the usual limit for one file name on
  // Linux. A temporary named by adding to the target's name would be too long to create.
  const std::string target = dir.file(std::string(251, 'n') + ".ply");
  mdal::AtomicFile file(target);
  ASSERT_TRUE(file.isOpen()) << file.problem();
  file.write("x");
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(contentsOf(target), "x");
}

TEST(AtomicPath, LibrariesWriteBesideTheTargetUntilCommit) {
  TempDir dir;
  const std::string target = dir.write("results.nc", "old");
  {
    mdal::AtomicPath abandoned(target);
    ASSERT_TRUE(abandoned.isReady());
    // The stream is a temporary object, so it is flushed and closed at the end of the statement.
    // The same holds for the write below, which must be complete before commit.
    std::ofstream(abandoned.temporaryPath()) << "half";
  }
  EXPECT_EQ(contentsOf(target), "old");
  EXPECT_EQ(entriesIn(dir.path()), 1u);
  mdal::AtomicPath save(target);
  std::ofstream(save.temporaryPath()) << "new";
  ASSERT_TRUE(save.commit());
  EXPECT_EQ(contentsOf(target), "new");
  EXPECT_EQ(entriesIn(dir.path()), 1u);
  // Taking away write permission makes the same path a refused target, as it is for AtomicFile.
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  EXPECT_FALSE(mdal::AtomicPath(target).isReady());
}

TEST(Text, TokensCollapseSeparatorRunsAndTrimStripsBlanks) {
  std::vector<std::string_view> tokens;
  mdal::splitTokens("  ND  1 2\t3  ", tokens);
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[2], "2\t3");  // tabs are not separators by default
  mdal::splitTokens("a;b;;c", tokens, ";");
  EXPECT_EQ(tokens.size(), 3u);
  // Here the separator is the whole string and empty parts are kept, so the trailing one yields a
  // last empty element. splitTokens above drops empty parts.
  EXPECT_EQ(mdal::split("a;;b;;", ";;"), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(mdal::trim("  \tEPSG:4326 \n"), "EPSG:4326");
  EXPECT_EQ(mdal::trim(" \t "), "");
  mdal::LineReader lines("a\r\nb\n\nc");
  std::string_view line;
  std::vector<std::string> seen;
  while (lines.next(line)) seen.emplace_back(line);
  // The carriage return goes with its newline, an empty line counts as a line, and the last line
  // needs no newline.
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(mdal::toLower("Bed ELEVATION"), "bed elevation");
}

}  // namespace
