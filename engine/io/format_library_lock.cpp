#include "io/format_library_lock.hpp"

namespace mdal {

std::recursive_mutex &formatLibraryMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

}  // namespace mdal
