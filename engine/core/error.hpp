// An error carrying the status it should leave: drivers and the core may throw it where unwinding
// is simpler than returning, and the C API layer records it (api/api_support.hpp).
#pragma once

#include <stdexcept>
#include <string>

#include "mdal.h"

namespace mdal {

class Error : public std::runtime_error {
 public:
  Error(MDAL_Status status, const std::string &message) : std::runtime_error(message), status_(status) {}
  MDAL_Status status() const { return status_; }

 private:
  MDAL_Status status_;
};

}  // namespace mdal
