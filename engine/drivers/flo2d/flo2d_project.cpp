/*
 * Finds out which parts of a project exist by testing for regular files beside the given one,
 * without opening any.
 */
#include "drivers/flo2d/flo2d_project.hpp"

#include <sys/stat.h>

namespace mdal {

namespace {

bool isRegularFile(const std::string &path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

Flo2dProject findFlo2dProject(const std::string &anyFile) {
  Flo2dProject project;
  const size_t slash = anyFile.find_last_of('/');
  // "run/DEPTH.OUT" gives "run/". The slash is kept because Flo2dProject::file simply appends the
  // name.
  project.folder = slash == std::string::npos ? "" : anyFile.substr(0, slash + 1);
  const bool cells = isRegularFile(project.file("CADPTS.DAT"));
  project.has2d = cells && isRegularFile(project.file("FPLAIN.DAT"));
  project.has1d = cells && isRegularFile(project.file("CHAN.DAT")) && isRegularFile(project.file("CHANBANK.DAT"));
  return project;
}

}  // namespace mdal
