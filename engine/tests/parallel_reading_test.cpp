// The text readers give the same mesh, groups, statuses and messages at any thread count: every
// corpus file and a few hundred mutated files are loaded on one thread and on 2, 3 and 8, with
// pieces as small as a line, and the whole of what the C API gives back is compared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "mesh_dump.hpp"
#include "test_support.hpp"
#include "text_fixtures.hpp"
#include "util/reader_threads.hpp"

namespace {

namespace fs = std::filesystem;
using zorvane_test::MeshDump;
using zorvane_test::TempDir;

const fs::path kCorpus = fs::path(ZORVANE_SHARED_DIR) / "corpus" / "data";

// Sets how the readers split their work for the life of the object.
class Tuning {
 public:
  Tuning(unsigned threads, size_t minimumChunkBytes) { mdal::setReaderTuningForTesting({threads, minimumChunkBytes}); }
  ~Tuning() { mdal::setReaderTuningForTesting({}); }
};

// A mesh file (by driver) with the dataset files to load onto it.
struct Load {
  std::string driver;
  std::string mesh;
  std::vector<std::string> datasets;
};

std::string explicitUri(const Load &load) { return load.driver + ":\"" + load.mesh + "\""; }

// The dumps at 2, 3 and 8 threads, with pieces of a line or two, against the one-thread dump.
void expectSameAtEveryThreadCount(const Load &load) {
  std::string reference;
  {
    Tuning one(1, 0);
    reference = MeshDump::of(explicitUri(load), load.datasets);
  }
  for (unsigned threads : {2u, 3u, 8u}) {
    Tuning tuning(threads, 1);
    EXPECT_EQ(MeshDump::of(explicitUri(load), load.datasets), reference)
        << load.mesh << " at " << threads << " threads";
  }
}

std::vector<std::string> filesIn(const fs::path &folder) {
  std::vector<std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto &entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// The corpus's meshes and results files of the text formats, each results file on the meshes
// it belongs to.
std::vector<Load> corpusLoads() {
  std::vector<Load> loads;
  for (const auto &[folder, driver] :
       {std::pair{"2dm", "2DM"}, {"ply", "PLY"}, {"xms_tin", "XMS_TIN"}, {"mike21", "Mike21"}})
    for (const std::string &file : filesIn(kCorpus / folder)) loads.push_back({driver, file, {}});
  for (const std::string &dat : filesIn(kCorpus / "ascii_dat"))
    for (const char *mesh : {"quad_and_triangle.2dm", "lines.2dm", "mesh_with_numbering_gaps.2dm", "quad_and_line.2dm"})
      loads.push_back({"2DM", (kCorpus / "2dm" / mesh).string(), {dat}});
  return loads;
}

// A few random line edits of the kind real damage and hand edits make: lines dropped, doubled,
// swapped, cut short, joined, numbers replaced, cards inserted, CRLF and tabs.
std::string mutate(const std::string &text, unsigned seed) {
  std::vector<std::string> lines;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  static const char *kCards[] = {"NUM_MATERIALS_PER_ELEM 1",
                                 "NUM_MATERIALS_PER_ELEM 0",
                                 "E3L 1 1 2 3",
                                 "ND 0 1 1 1",
                                 "E2L 9 1 2",
                                 "E3T 5 1 2",
                                 "",
                                 "TS 0 1",
                                 "ENDDS",
                                 "BEGSCL",
                                 "3 4 5",
                                 "1 2 3 0",
                                 "ND 3 0 0 0",
                                 "E4Q 7 1 2 3 4 1 2.5"};
  static const char *kNumbers[] = {"0", "-1", "7", "999999", "x", "1e3", "nan", "", "2147483648"};
  std::minstd_rand random(seed);
  const int edits = 1 + static_cast<int>(random() % 3);
  for (int e = 0; e < edits && !lines.empty(); ++e) {
    const size_t i = random() % lines.size();
    std::string &line = lines[i];
    switch (random() % 9) {
      case 0: lines.erase(lines.begin() + static_cast<long>(i)); break;
      case 1: lines.insert(lines.begin() + static_cast<long>(i), line); break;
      case 2:
        if (i + 1 < lines.size()) std::swap(lines[i], lines[i + 1]);
        break;
      case 3: line.resize(line.empty() ? 0 : random() % line.size()); break;
      case 4: {
        const size_t space = line.rfind(' ', line.empty() ? 0 : random() % line.size());
        line = (space == std::string::npos ? std::string() : line.substr(0, space + 1)) + kNumbers[random() % 9];
        break;
      }
      case 5: lines.insert(lines.begin() + static_cast<long>(i), kCards[random() % 14]); break;
      case 6: line += '\r'; break;
      case 7:
        if (i + 1 < lines.size()) {
          line += lines[i + 1];
          lines.erase(lines.begin() + static_cast<long>(i) + 1);
        }
        break;
      case 8:
        for (char &c : line)
          if (c == ' ' && random() % 2) c = '\t';
        break;
    }
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += lines[i] + (i + 1 < lines.size() ? "\n" : "");
  return out;
}

TEST(ParallelReading, CorpusFilesReadTheSameAtEveryThreadCount) {
  if (!fs::exists(kCorpus)) GTEST_SKIP() << "no corpus at " << kCorpus;
  for (const Load &load : corpusLoads()) expectSameAtEveryThreadCount(load);
}

TEST(ParallelReading, MutatedFilesReadTheSameAtEveryThreadCount) {
  if (!fs::exists(kCorpus)) GTEST_SKIP() << "no corpus at " << kCorpus;
  const TempDir dir;
  constexpr unsigned kVariants = 12;
  size_t compared = 0;
  for (const Load &load : corpusLoads()) {
    // The damage goes to the file the reader under test parses: the results file where there
    // is one, else the mesh.
    const bool datasets = !load.datasets.empty();
    const std::string original = zorvane_test::contentsOf(datasets ? load.datasets[0] : load.mesh);
    if (original.empty() || original.find('\0') != std::string::npos) continue;  // binary files
    const std::string name = fs::path(datasets ? load.datasets[0] : load.mesh).filename().string();
    for (unsigned seed = 1; seed <= kVariants; ++seed) {
      const std::string mutated =
          dir.write(std::to_string(seed) + "_" + name, mutate(original, seed * 7919 + static_cast<unsigned>(compared)));
      Load variant = load;
      (datasets ? variant.datasets[0] : variant.mesh) = mutated;
      expectSameAtEveryThreadCount(variant);
      ++compared;
    }
  }
  EXPECT_GT(compared, 300u);
}

// Files of a few thousand lines, so that eight threads each get many, and their mutations.
TEST(ParallelReading, LargerFilesAndTheirMutationsReadTheSameAtEveryThreadCount) {
  const TempDir dir;
  const std::string mesh = dir.write("grid.2dm", zorvane_test::largerTwoDm());
  struct Base {
    const char *driver;
    const char *name;
    std::string text;
    bool isDataset;
  };
  const Base bases[] = {{"2DM", "grid.2dm", zorvane_test::largerTwoDm(), false},
                        {"2DM", "depth.dat", zorvane_test::largerAsciiDat(), true},
                        {"PLY", "grid.ply", zorvane_test::largerAsciiPly(), false},
                        {"XMS_TIN", "grid.tin", zorvane_test::largerTin(), false},
                        {"Mike21", "grid.mesh", zorvane_test::largerMike21(), false}};
  for (const Base &base : bases) {
    for (unsigned seed = 0; seed <= 12; ++seed) {
      const std::string file =
          dir.write(std::to_string(seed) + "_" + base.name, seed == 0 ? base.text : mutate(base.text, seed));
      if (base.isDataset)
        expectSameAtEveryThreadCount({base.driver, mesh, {file}});
      else
        expectSameAtEveryThreadCount({base.driver, file, {}});
    }
  }
}

TEST(ReaderThreads, AffinityMaskCappedByTheEnvironment) {
  const char *saved = std::getenv("ZORVANE_THREADS");
  const std::string previous = saved ? saved : "";
  ::unsetenv("ZORVANE_THREADS");
  const unsigned all = mdal::readerThreadCount();
  EXPECT_GE(all, 1u);
  ::setenv("ZORVANE_THREADS", "1", 1);
  EXPECT_EQ(mdal::readerThreadCount(), 1u);
  for (const char *ignored : {"0", "-3", "two", "", "4x"}) {
    ::setenv("ZORVANE_THREADS", ignored, 1);
    EXPECT_EQ(mdal::readerThreadCount(), all) << '"' << ignored << '"';
  }
  ::setenv("ZORVANE_THREADS", "100000", 1);
  EXPECT_EQ(mdal::readerThreadCount(), all);
  if (saved)
    ::setenv("ZORVANE_THREADS", previous.c_str(), 1);
  else
    ::unsetenv("ZORVANE_THREADS");
}

}  // namespace
