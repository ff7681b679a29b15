// Mesh geometry as HDF5 formats store it (XMDF, HEC-RAS): vertices as rows of coordinates and
// faces as rows of vertex numbers padded to a common width. Shared by those drivers.
#pragma once

#include <cstddef>
#include <optional>

#include "io/hdf5_file.hpp"

namespace mdal {

class Mesh;

// Appends the vertices of an (rows x width) dataset of coordinates, width 2 (z = 0) or 3, read in
// blocks of rows where they need spreading. False (the mesh unchanged) when the read fails or the
// dataset has another shape.
bool appendVertexRows(const hdf5::DataSet &coordinates, size_t rows, size_t width, Mesh &mesh);

// How the numbers of a face row name vertices.
struct FaceNumbering {
  int firstNumber;     // numbers below it are padding
  int lastNumber;      // numbers above it name no vertex: the rows are refused
  int firstVertex;     // the mesh vertex that firstNumber names
  size_t minimumSize;  // rows of fewer vertices are left out (0: every row is a face)
};

// Where a row names a vertex past FaceNumbering::lastNumber.
struct BadFaceNumber {
  size_t row;
  int number;
};

// Appends the faces of a 2-D integer dataset, one per row, read in blocks of rows. False when a
// read fails or a row names a vertex out of range (`bad` then says which); the faces of the blocks
// before stay appended.
bool appendFaceRows(const hdf5::DataSet &rows, const FaceNumbering &numbering, Mesh &mesh,
                    std::optional<BadFaceNumber> &bad);

}  // namespace mdal
