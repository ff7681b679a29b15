# The HDF5 family (XMDF, HEC2D, FLO2D, XDMF): Debian's serial HDF5 C library, and libxml2 for the
# XML half of XDMF.
find_package(HDF5 REQUIRED COMPONENTS C)
find_package(LibXml2 REQUIRED)
list(APPEND ENGINE_FORMAT_LIBRARIES hdf5::hdf5 LibXml2::LibXml2)
