# GDAL (rasters of the NETCDF and GRIB drivers, the GeoPackage of H2I) and nlohmann-json (the H2I
# project description). Debian: libgdal-dev, nlohmann-json3-dev.
find_package(GDAL CONFIG QUIET)
if(NOT TARGET GDAL::GDAL)
  find_package(GDAL QUIET)
endif()
if(NOT TARGET GDAL::GDAL)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZORVANE_GDAL REQUIRED IMPORTED_TARGET gdal)
  add_library(GDAL::GDAL ALIAS PkgConfig::ZORVANE_GDAL)
endif()
find_package(nlohmann_json 3 REQUIRED)
list(APPEND ENGINE_FORMAT_LIBRARIES GDAL::GDAL nlohmann_json::nlohmann_json)
