// How the ASCII and binary DAT readers give up on a file: a fault thrown where the problem is
// found, its status recorded once where the load ends.
#pragma once

#include <new>
#include <string>

#include "core/status.hpp"
#include "mdal.h"

namespace mdal {

struct DatFault {
  MDAL_Status status;
  std::string message;
};

// Runs `read`; a DatFault or running out of memory is recorded under `driverName` and ends it.
template <typename Read>
void recordDatFaults(const char *driverName, const std::string &file, Read &&read) {
  try {
    read();
  } catch (const DatFault &fault) {
    recordError(fault.status, driverName, fault.message);
  } catch (const std::bad_alloc &) {
    recordError(Err_NotEnoughMemory, driverName, "Not enough memory to read " + file);
  }
}

}  // namespace mdal
