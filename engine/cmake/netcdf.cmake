# The netCDF family (Ugrid, TUFLOWFV, SWW, 3Di): libnetcdf for every netCDF read and write, and
# SQLite for the gridadmin database 3Di keeps beside its results.
find_package(PkgConfig REQUIRED)
# GLOBAL: the bench tools outside engine/ link the library too.
pkg_check_modules(NETCDF REQUIRED IMPORTED_TARGET GLOBAL netcdf)
find_package(SQLite3 REQUIRED)
# CMake 4 names the target SQLite3::SQLite3; older releases SQLite::SQLite3.
if(TARGET SQLite3::SQLite3)
  list(APPEND ENGINE_FORMAT_LIBRARIES PkgConfig::NETCDF SQLite3::SQLite3)
else()
  list(APPEND ENGINE_FORMAT_LIBRARIES PkgConfig::NETCDF SQLite::SQLite3)
endif()
