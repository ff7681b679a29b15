#!/usr/bin/env python3
"""Seed inputs for the fuzz targets: small valid files of every format, so a short fuzzing run
starts from inputs that reach deep into each reader instead of from nothing.

The mesh files are written through the module by our own writers (so they carry every feature
the writers produce: groups on every location, volumes, metadata); the XMS and Esri TIN files,
which nothing writes, are written here. The dataset seeds fit the mesh the DAT targets load them into (5 vertices,
a quad and a triangle).

    fuzz/make_seeds.py OUTDIR          (OUTDIR/<target>/ for each target)
"""

import os
import struct
import sys
import tempfile

import numpy as np

import zorvane
from zorvane import DataOnEdges, DataOnFaces, DataOnVertices, DataOnVolumes, Driver, PyMesh

VERTICES = [(0.0, 0.0, 1.0), (1.0, 0.0, 2.0), (2.0, 0.0, 3.0), (1.0, 1.0, 4.0), (0.0, 1.0, 5.0)]
FACES = [(0, 1, 3, 4), (1, 2, 3)]
EDGES = [(0, 1), (1, 2), (2, 3)]


def structured(rows, names, dtype):
    array = np.zeros(len(rows), dtype=[(name, dtype) for name in names])
    for i, row in enumerate(rows):
        array[i] = tuple(row)
    return array


def small_mesh(driver, with_edges=True):
    mesh = PyMesh(driver)
    mesh.vertices = structured(VERTICES, "XYZ", "<f8")
    faces = [(len(f), *f, *([0] * (4 - len(f)))) for f in FACES]
    mesh.faces = structured(faces, ["Vertices", "V0", "V1", "V2", "V3"], "<u4")
    if with_edges:
        mesh.edges = structured(EDGES, ["START", "END"], "<u4")
    return mesh


def values(count, components=1, step=0.0):
    names = ["U", "V"][:components]
    return structured([[i + step + 0.25 * c for c in range(components)] for i in range(count)], names, "<f8")


def ply_seeds(folder):
    for encoding in ("ascii", "binary_little_endian", "binary_big_endian"):
        path = os.path.join(folder, encoding + ".ply")
        mesh = small_mesh("PLY")
        mesh.projection = "EPSG:32633"
        mesh.metadata = {"format": encoding, "title": "fuzz seed"}
        for name, location, count, vector in (
            ("depth", DataOnVertices, 5, False),
            ("velocity", DataOnVertices, 5, True),
            ("Material ID", DataOnFaces, 2, False),
            ("flow", DataOnEdges, 3, False),
        ):
            group = mesh.add_group(name, file=path, driver="PLY", location=location, vector=vector)
            group.add_data(values(count, 2 if vector else 1))
        layers = mesh.add_group("layers", file=path, driver="PLY", location=DataOnVolumes)
        counts = structured([(2,), (1,)], ["value"], "<u4")
        levels = structured([(0.0,), (-1.0,), (-2.0,), (0.0,), (-1.5,)], ["value"], "<f8")
        layers.add_volumetric(values(3), counts, levels)
        mesh.save(path, Driver("PLY"))


def twodm_seed(folder):
    small_mesh("2DM").save(os.path.join(folder, "mesh.2dm"), Driver("2DM"))
    with open(os.path.join(folder, "materials.2dm"), "w") as f:
        f.write("MESH2D\nNUM_MATERIALS_PER_ELEM 2\n")
        for i, (x, y, z) in enumerate(VERTICES, start=1):
            f.write(f"ND {i} {x} {y} {z:.3e}\n")
        f.write("E4Q 1 1 2 4 5 3 1.5\nE3T 2 2 3 4 7 -2\nE2L 3 1 2 1\n")


def tin_seed(folder):
    with open(os.path.join(folder, "mesh.tin"), "w") as f:
        f.write("TIN\nBEGT\nVERT 4\n0 0 1 0\n1 0 2 0\n1 1 3 0\n0 1 4 1\nTRI 2\n1 2 3\n1 3 4\nENDT\n")


def selafin_seeds(folder):
    """A mesh alone, and a results file of a scalar and a vector group over three time steps."""
    mesh = PyMesh("SELAFIN")
    mesh.vertices = structured(VERTICES, "XYZ", "<f8")
    mesh.faces = structured([(3, 0, 1, 3), (3, 1, 2, 3), (3, 0, 3, 4)], ["Vertices", "V0", "V1", "V2"], "<u4")
    mesh.save(os.path.join(folder, "mesh.slf"), Driver("SELAFIN"))
    path = os.path.join(folder, "results.slf")
    for name, vector in (("depth", False), ("velocity", True)):
        group = mesh.add_group(name, file=path, driver="SELAFIN", vector=vector)
        group.reference_time = "2021-03-04T05:06:07"
        for step in range(3):
            group.add_data(values(5, 2 if vector else 1, step), 0.5 * step)
        group.save()


def mike21_seeds(folder):
    mesh = small_mesh("Mike21", with_edges=False)
    mesh.metadata = {"crs": "UTM-33", "data_type": "100079", "data_unit": "1000"}
    mesh.save(os.path.join(folder, "mesh.mesh"), Driver("Mike21"))
    # The short header (count and CRS), ids that are not 1, 2, 3, ... and a quad line holding a
    # triangle: none of which the writer produces.
    with open(os.path.join(folder, "short_header.mesh"), "w") as f:
        f.write('5 PROJCS["seed"]\n')
        for i, (x, y, z) in enumerate(VERTICES):
            f.write(f"{10 * (i + 1)} {x} {y} {z} {i % 2}\n")
        f.write("2 4 25\n7 10 20 40 50\n9 20 30 40 0\n")


def esri_tin_seed(folder):
    """A TIN folder as esri_tin_fuzz reads its input: each file a 4-byte little-endian length and
    its bytes, in the target's order. Five nodes, three triangles, the third masked."""
    files = [
        np.array([0, 0, 10, 0, 10, 10, 0, 10, 99, 99], dtype=">f8").tobytes(),  # tnxy
        np.array([1.5, 2.5, 3.5, 4.5, 9.0], dtype=">f4").tobytes(),  # tnz
        np.array([1, 2, 3, 1, 3, 4, 3, 5, 4], dtype=">i4").tobytes(),  # tnod
        np.array([1, 2, 3, 4], dtype=">i4").tobytes(),  # thul
        bytes(100) + np.array([1, 0, 3, 0b100], dtype=">i4").tobytes(),  # tmsk
        bytes(100) + np.array([8], dtype=">i4").tobytes(),  # tmsx
        b'PROJCS["seed"]\n',  # prj
    ]
    with open(os.path.join(folder, "tin.bin"), "wb") as f:
        for data in files:
            f.write(len(data).to_bytes(4, "little") + data)


def dat_seeds(ascii_folder, binary_folder):
    with tempfile.TemporaryDirectory() as work:
        for driver, folder, prefix in (("ASCII_DAT", ascii_folder, b"\x00"), ("BINARY_DAT", binary_folder, b"")):
            mesh = small_mesh("2DM", with_edges=False)
            path = os.path.join(work, driver + ".dat")
            group = mesh.add_group("depth", file=path, driver=driver)
            group.reference_time = "2021-03-04T05:06:07"
            for step in range(3):
                group.add_data(values(5, 1, step), 0.5 * step)
            group.save()
            if driver == "ASCII_DAT":
                faces = mesh.add_group(
                    "Material ID", file=os.path.join(work, "faces.dat"), driver=driver, location=DataOnFaces
                )
                faces.add_data(values(2, 1))
                faces.save()
            with open(path, "rb") as f:
                data = f.read()
            with open(os.path.join(folder, "depth.dat"), "wb") as f:
                f.write(prefix + data)
    for name, (prefix, text) in ASCII_DAT_EXTRA.items():
        with open(os.path.join(ascii_folder, name), "wb") as f:
            f.write(prefix + text.encode())
    with open(os.path.join(binary_folder, "vector.dat"), "wb") as f:
        f.write(binary_dat_vector())


# ASCII DAT files the writer does not produce, each with the ascii_dat_fuzz prefix byte that picks
# the mesh it fits: 0 the faces mesh, 3 the faces mesh and an element-data ("_els") name, 4 the
# edges mesh and an "_els" name.
ASCII_DAT_EXTRA = {
    "vector_active.dat": (
        b"\x00",
        "DATASET\nOBJTYPE \"mesh2d\"\nRT_JULIAN 2459277.5\nBEGVEC\nND 5\nNC 2\n"
        "NAME \"velocity\"\nTIMEUNITS seconds\nTS 1 0.5\n1\n0\n1 2\n3 4\n5 6\n7 8\n9 10\n"
        "TS 0 1.5\n1 1\n2 2\n3 3\n4 4\n5 5\nENDDS\n",
    ),
    "old_format.dat": (b"\x00", "SCALAR\nND 5\nTIMEUNITS minutes\nTS 0.0\n1\n2\n3\n4\n5\nTS 2.5\n5\n4\n3\n2\n1\n"),
    "faces_els.dat": (b"\x03", "DATASET\nOBJTYPE mesh2d\nBEGSCL\nNC 2\nNAME \"Material ID\"\nTS 0 0\n1\n2\nENDDS\n"),
    "edges_els.dat": (
        b"\x04",
        "DATASET\nOBJTYPE mesh2d\nBEGVEC\nNC 3\nNAME \"flow\"\nTS 0 0\n1 0\n2 1\n3 2\nTS 0 1\n0 1\n1 2\n2 3\nENDDS\n",
    ),
}


def binary_dat_vector():
    """A vector group with 4-byte active flags, a reference time, time units and a maximums step,
    which the writer does not produce."""

    def ints(*numbers):
        return struct.pack("<%di" % len(numbers), *numbers)

    data = ints(3000, 100, 3, 110, 4, 120, 4, 140, 150, 0, 160, 1, 170, 5, 180, 2)
    data += ints(190) + b"velocity".ljust(40, b"\0") + ints(250, 2) + ints(240, 1) + struct.pack("<d", 2459277.5)
    for time, flags in ((0.5, (1, 0)), (1.5, None), (99999.0, None)):
        data += ints(200, 1 if flags else 0) + struct.pack("<f", time)
        if flags:
            data += ints(*flags)
        data += struct.pack("<10f", *[i + time for i in range(10)])
    return data + ints(210)


def h2i_seed(folder):
    """A project of the fuzz target's three cells, a NUL, then two steps of records (the target
    writes the GeoPackage and the time steps itself)."""
    project = (
        '{"name": "fuzz seed", "crs": "epsg:28992", "timesteps": {"default": {"timesteps_file": "steps.asc", '
        '"start_datetime": "2001-01-01T00:00:00Z"}}, "mesh": {"nodes_mesh": {"file": "cells.gpkg", '
        '"layer": "cells"}}, "results": [{"layer": "depth", "result_file": "r.dat", "type": "depth", '
        '"units": "m", "topology_file": "2d_nodes", "timesteps_file": "default"}, {"layer": "velocity", '
        '"result_file": "r.dat", "topology_file": "2d_nodes", "vector": true}]}'
    )
    record = struct.pack("<i3di", 24, 0.5, 1.5, 2.5, 24)
    with open(os.path.join(folder, "project.bin"), "wb") as f:
        f.write(project.encode() + b"\0" + record * 4)


def xdmf_seed(folder):
    """A temporal collection over the values.h5 the XDMF target writes beside its input."""

    def slab(start, dataset):
        return (
            '<DataItem ItemType="HyperSlab" Dimensions="3"><DataItem Dimensions="3 2" Format="XML">'
            f'{start} 1 1 3 1</DataItem><DataItem Dimensions="3 3" Format="HDF">values.h5:{dataset}'
            '</DataItem></DataItem>'
        )

    steps = "".join(
        f'<Grid><Time Value="{time}"/><Attribute Name="depth" AttributeType="Scalar" Center="Cell">'
        f'{slab("0 0", dataset)}</Attribute><Attribute Name="q" AttributeType="Vector" Center="Cell">'
        f'<DataItem ItemType="Function" Function="JOIN($1/($0-$2), $2, 0*$1)">'
        f'{slab("0 0", dataset)}{slab("0 1", dataset)}{slab("0 2", dataset)}</DataItem></Attribute></Grid>'
        for time, dataset in ((0, "/RESULTS/0"), (1.5, "RESULTS/1"))
    )
    with open(os.path.join(folder, "temporal.xmf"), "w") as f:
        f.write(
            '<?xml version="1.0" ?><Xdmf Version="2.0"><Domain>'
            f'<Grid GridType="Collection" CollectionType="Temporal">{steps}</Grid></Domain></Xdmf>'
        )
    with open(os.path.join(folder, "function.txt"), "w") as f:
        f.write("JOIN($0 - $1, -($2 * 1.5e1) / ($0 + 2), 0*$1)")


def flo2d_seed(folder):
    """A 2 x 2 grid with TIMDEP.OUT and DEPTH.OUT, cut as the FLO-2D target cuts its input."""
    parts = [
        "1 1.0 3.0\n2 3.0 3.0\n3 1.0 1.0\n4 3.0 1.0\n",
        "1 0 2 3 0 0.04 10.0\n2 0 0 4 1 0.04 11.0\n3 1 4 0 0 0.04 12.0\n4 2 0 0 3 0.04 13.0\n",
        "0.5\n1 1.0 0 0 0\n2 0.0 1 1 1\n3 2.0 0 0 0\n4 2.0 0 3 4\n",
        "1 1.0 3.0 2.5\n2 3.0 3.0 0\n",
        "1 1.0 3.0 2.5\n",
    ]
    with open(os.path.join(folder, "project.txt"), "w") as f:
        f.write("\n----\n".join(parts))


# Strings as the netCDF, HDF5 and GDAL readers get them from their libraries, NUL-separated as
# names_and_times_fuzz splits its input: CF units and calendar, reference times, long name,
# standard name and variable name of CF variables, raster band names.
NAMES_AND_TIMES = [
    "days since 1970-01-01 00:00:00\0gregorian",
    "hours since 2001-02-03T04:05:06\0julian",
    "seconds since 1582-10-10 12:00:30.5\0standard",
    "months since 0001-01-01\0proleptic_gregorian",
    "2021-03-04T05:06:07.5Z",
    "2459277.5",
    "minutes",
    "Velocity x-component\0sea_water_x_velocity\0vel_x",
    "\0northward_sea_water_velocity\0v",
    "flow velocity in y direction\0\0q_y",
    "Velocity magnitude\0\0speed",
    "Direction of flow\0sea_water_from_direction\0d",
    "10 metre U wind component",
    "Eastward velocity",
]


def names_and_times_seeds(folder):
    for i, text in enumerate(NAMES_AND_TIMES):
        with open(os.path.join(folder, "text%02d.txt" % i), "wb") as f:
            f.write(text.encode())


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    out = argv[1]
    folders = {
        name: os.path.join(out, name)
        for name in (
            "ply_fuzz",
            "2dm_fuzz",
            "xms_tin_fuzz",
            "ascii_dat_fuzz",
            "binary_dat_fuzz",
            "h2i_fuzz",
            "selafin_fuzz",
            "mike21_fuzz",
            "esri_tin_fuzz",
            "xdmf_fuzz",
            "flo2d_fuzz",
            "names_and_times_fuzz",
        )
    }
    for folder in folders.values():
        os.makedirs(folder, exist_ok=True)
    ply_seeds(folders["ply_fuzz"])
    twodm_seed(folders["2dm_fuzz"])
    tin_seed(folders["xms_tin_fuzz"])
    dat_seeds(folders["ascii_dat_fuzz"], folders["binary_dat_fuzz"])
    h2i_seed(folders["h2i_fuzz"])
    selafin_seeds(folders["selafin_fuzz"])
    mike21_seeds(folders["mike21_fuzz"])
    esri_tin_seed(folders["esri_tin_fuzz"])
    xdmf_seed(folders["xdmf_fuzz"])
    flo2d_seed(folders["flo2d_fuzz"])
    names_and_times_seeds(folders["names_and_times_fuzz"])
    print(f"seeds for {len(folders)} targets in {out} (zorvane {zorvane.version_string()})")


if __name__ == "__main__":
    main(sys.argv)
