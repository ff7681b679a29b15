#include "core/driver_registry.hpp"

#include "drivers/2dm/2dm_driver.hpp"
#include "drivers/3di/threedi_driver.hpp"
#include "drivers/ascii_dat/ascii_dat_driver.hpp"
#include "drivers/binary_dat/binary_dat_driver.hpp"
#include "drivers/esri_tin/esri_tin_driver.hpp"
#include "drivers/flo2d/flo2d_driver.hpp"
#include "drivers/gdal/grib_raster_driver.hpp"
#include "drivers/gdal/netcdf_raster_driver.hpp"
#include "drivers/h2i/h2i_driver.hpp"
#include "drivers/hec2d/hec2d_driver.hpp"
#include "drivers/mike21/mike21_driver.hpp"
#include "drivers/ply/ply_driver.hpp"
#include "drivers/selafin/selafin_driver.hpp"
#include "drivers/sww/sww_driver.hpp"
#include "drivers/tuflowfv/tuflowfv_driver.hpp"
#include "drivers/ugrid/ugrid_driver.hpp"
#include "drivers/xdmf/xdmf_driver.hpp"
#include "drivers/xmdf/xmdf_driver.hpp"
#include "drivers/xms_tin/xms_tin_driver.hpp"

// Driver factories, one per implemented format (engine/drivers/<name>/<name>_driver.hpp).

namespace mdal {
namespace {

// Only drivers this engine implements are listed, never a stub: a program asking MDAL_driverCount
// or probing a file must see exactly what we can read. The order is MDAL's, because mesh
// detection and MDAL_M_LoadDatasets try drivers in registry order and the first match wins:
//   2DM, XMS_TIN, SELAFIN, ESRI_TIN, PLY, FLO2D, HEC2D, TUFLOWFV, SWW, Ugrid, 3Di, NETCDF, GRIB,
//   H2I, ASCII_DAT, BINARY_DAT, XMDF, XDMF, Mike21.
// A driver joins with its #include above and one line at its place below, for example
//   drivers.push_back(createPlyDriver());
std::vector<std::unique_ptr<Driver>> makeDrivers() {
  std::vector<std::unique_ptr<Driver>> drivers;
  drivers.push_back(create2dmDriver());
  drivers.push_back(createXmsTinDriver());
  drivers.push_back(createSelafinDriver());
  drivers.push_back(createEsriTinDriver());
  drivers.push_back(createPlyDriver());
  drivers.push_back(createFlo2dDriver());
  drivers.push_back(createHec2dDriver());
  drivers.push_back(createTuflowFvDriver());
  drivers.push_back(createSwwDriver());
  drivers.push_back(createUgridDriver());
  drivers.push_back(createThreeDiDriver());
  drivers.push_back(createNetcdfRasterDriver());
  drivers.push_back(createGribRasterDriver());
  drivers.push_back(createH2iDriver());
  drivers.push_back(createAsciiDatDriver());
  drivers.push_back(createBinaryDatDriver());
  drivers.push_back(createXmdfDriver());
  drivers.push_back(createXdmfDriver());
  drivers.push_back(createMike21Driver());
  return drivers;
}

}  // namespace

const std::vector<std::unique_ptr<Driver>> &registeredDrivers() {
  static const std::vector<std::unique_ptr<Driver>> drivers = makeDrivers();
  return drivers;
}

Driver *findDriver(const std::string &name) {
  for (const auto &driver : registeredDrivers())
    if (driver->name() == name) return driver.get();
  return nullptr;
}

}  // namespace mdal
