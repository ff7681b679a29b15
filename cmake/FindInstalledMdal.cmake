# Locates an installed MDAL for ZORVANE_MDAL=system: its CMake package, then pkg-config, then
# include/mdal.h and lib/libmdal.so under ZORVANE_MDAL_PREFIX. Defines the target Mdal::mdal.
if(ZORVANE_MDAL_PREFIX)
  list(PREPEND CMAKE_PREFIX_PATH "${ZORVANE_MDAL_PREFIX}")
endif()

find_package(MDAL CONFIG QUIET)
if(TARGET MDAL::mdal)
  add_library(Mdal::mdal ALIAS MDAL::mdal)
  return()
endif()

find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  if(ZORVANE_MDAL_PREFIX)
    set(ENV{PKG_CONFIG_PATH} "${ZORVANE_MDAL_PREFIX}/lib/pkgconfig:${ZORVANE_MDAL_PREFIX}/share/pkgconfig:$ENV{PKG_CONFIG_PATH}")
  endif()
  pkg_check_modules(MDAL_PC QUIET IMPORTED_TARGET mdal)
  if(MDAL_PC_FOUND)
    add_library(Mdal::mdal ALIAS PkgConfig::MDAL_PC)
    return()
  endif()
endif()

find_path(MDAL_INCLUDE_DIR mdal.h HINTS "${ZORVANE_MDAL_PREFIX}/include" REQUIRED)
find_library(MDAL_LIBRARY mdal HINTS "${ZORVANE_MDAL_PREFIX}/lib" "${ZORVANE_MDAL_PREFIX}/lib64" REQUIRED)
add_library(Mdal::mdal UNKNOWN IMPORTED)
set_target_properties(Mdal::mdal PROPERTIES IMPORTED_LOCATION "${MDAL_LIBRARY}"
                      INTERFACE_INCLUDE_DIRECTORIES "${MDAL_INCLUDE_DIR}")
get_filename_component(MDAL_LIBRARY_DIR "${MDAL_LIBRARY}" DIRECTORY)
set(CMAKE_BUILD_RPATH "${MDAL_LIBRARY_DIR}")
