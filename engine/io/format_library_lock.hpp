// One lock for every call into the format libraries.
//
// libnetcdf and serial libhdf5 are not thread-safe, and each is reached along several roads: our
// netCDF wrapper, our HDF5 wrapper, GDAL's own netCDF and HDF5 drivers, and libnetcdf itself, which
// reads netCDF-4 files through libhdf5. A lock per wrapper would let two threads meet inside the
// same library (a Ugrid mesh and a NETCDF raster read at once), so all of them share this one. It
// is recursive: a wrapper that holds it may call another that takes it. It is held across fork(),
// so a child never finds it taken by a thread it does not have.
#pragma once

#include <mutex>

namespace mdal {

std::recursive_mutex &formatLibraryMutex();

}  // namespace mdal
