// Taking a mesh URI text apart: DRIVER:"path"[:mesh name], as the uri setter, save and add_group
// read it.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "support/owned_ref.hpp"

struct MeshUriPieces {
  OwnedRef driver;    // the text before the first colon
  OwnedRef path;      // the file
  OwnedRef meshName;  // null when the text names no mesh
};

// Where a str quotes its path (DRIVER:"path" or DRIVER:"path":mesh, as every URI the module and
// MDAL build), the path is everything between the first `:"` and the quote that ends it, colons
// included (folders named `run:1` or `C:`), and the mesh name is what follows that quote up to the
// next colon. Any other text is split at every colon: the driver is the first piece, the path the
// second with its leading and trailing double quotes removed, the mesh name the third; further
// pieces are ignored. Fails with the host's exception: AttributeError for a value without `split`,
// IndexError "list index out of range" when there is no second piece.
bool splitMeshUri(PyObject *text, MeshUriPieces &pieces);
