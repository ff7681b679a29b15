// Mesh geometry as HDF5 formats store it (XMDF, HEC-RAS): vertices as rows of coordinates and
// faces as rows of vertex numbers padded to a common width. Shared by those drivers.
//
// Large datasets are read a block of rows at a time by the tasks of a team: each task reads its
// block under the HDF5 library lock (the wrapper takes it) and does the rest without it, so the
// conversions and the first touch of the mesh's fresh memory run beside the other tasks' reads.
#pragma once

#include <cstddef>
#include <optional>

#include "core/mesh.hpp"
#include "io/hdf5_file.hpp"

namespace mdal {

class TaskTeam;

// Rows read by one task: a block of coordinates or face rows stays in the cache while it is used.
inline constexpr size_t kMeshRowsPerBlock = 16384;

// How many threads reading `rows` rows is worth: the reader's threads once the rows fill a few
// blocks, else the calling thread alone.
unsigned meshRowThreads(size_t rows);

// Appends the vertices of an (rows x width) dataset of coordinates, width 2 (z = 0) or 3. False
// (the mesh unchanged) when the read fails or the dataset has another shape.
bool appendVertexRows(const hdf5::DataSet &coordinates, size_t rows, size_t width, Mesh &mesh, TaskTeam &team,
                      size_t rowsPerBlock = kMeshRowsPerBlock);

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

// Appends the faces of a 2-D integer dataset, one per row. False when a read fails or a row names
// a vertex out of range (`bad` then says the first such row); no face is appended then.
bool appendFaceRows(const hdf5::DataSet &rows, const FaceNumbering &numbering, Mesh &mesh,
                    std::optional<BadFaceNumber> &bad, TaskTeam &team, size_t rowsPerBlock = kMeshRowsPerBlock);

// Appends every value of a 1-D dataset of numbers to `values`, converted to doubles. False (the
// array unchanged) when the read fails or the dataset is not 1-D.
bool appendValueRows(const hdf5::DataSet &dataset, MeshArray<double> &values, TaskTeam &team,
                     size_t rowsPerBlock = kMeshRowsPerBlock);

}  // namespace mdal
