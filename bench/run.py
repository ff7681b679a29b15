#!/usr/bin/env python3
"""Speed and memory figures of the engine and the module, printed as ratios from one run.

Each figure compares our time with a bound measured on the same input on the same machine in
the same run (the one-core text-parsing limit, numpy.fromfile of the binary arrays, numpy.copy
of arrays of the same size), so the ratios do not depend on how fast the machine is.

Each figure and its bound take turns on one CPU, REPEATS rounds, and the best time of each counts.
Where meshbench drives the engine, meshbench_floor runs the same loops over an in-memory stand-in
engine (bench/checksum_floor/): what meshbench itself costs, which no engine can go below.

    bench/run.py --build build --shared ../shared [--size 1000] [--data DIR]
"""

import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from measure import Report, Runs, binary_load_rows, counts, geometry, interleaved, parsebound, run_measured, values  # noqa: E402
from python_workloads import python_figures  # noqa: E402
from selafin_figures import mike21_figures, selafin_figures  # noqa: E402
from xarray_figures import xarray_figures  # noqa: E402
from netcdf_figures import ugrid_figures  # noqa: E402
from hdf5_workloads import hdf5_figures  # noqa: E402
from threaded_readers import threaded_reader_figures  # noqa: E402

FROMFILE = """
import sys, time
import numpy as np
path, offset, vertices, faces = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
face_type = np.dtype([("n", "u1"), ("v", "<i4", (3,))])
t0 = time.perf_counter()
with open(path, "rb") as f:
    f.seek(offset)
    xyz = np.fromfile(f, dtype="<f8", count=3 * vertices)
    tri = np.fromfile(f, dtype=face_type, count=faces)
seconds = time.perf_counter() - t0
assert xyz.size == 3 * vertices and tri.size == faces
print("fromfile_s=%.6f" % seconds)
"""


def fromfile(path, vertices, faces):
    """numpy.fromfile of the binary PLY's vertex and face arrays (the bound of the binary reader),
    each run in a fresh interpreter, so its arrays land in fresh memory as the engine's do."""
    with open(path, "rb") as f:
        header = f.read(4096)
    offset = header.index(b"end_header\n") + len(b"end_header\n")
    cmd = [sys.executable, "-c", FROMFILE, path, str(offset), str(vertices), str(faces)]
    return Runs(cmd, lambda f: float(f["fromfile_s"]))


DAT_FROMFILE = """
import sys, time
import numpy as np
path, count = sys.argv[1], int(sys.argv[2])
t0 = time.perf_counter()
raw = np.fromfile(path, dtype="u1")
with np.errstate(invalid="ignore"):  # header bytes read as floats are not values
    values = raw[: raw.size // 4 * 4].view("<f4")[:count].astype(np.float64)
seconds = time.perf_counter() - t0
assert values.size == count
print("fromfile_s=%.6f" % seconds)
"""


def binary_dat_fromfile(path, vertices, steps):
    """numpy read of as many values as the binary DAT holds (one float32 per vertex and step),
    widened to doubles as MDAL_D_data gives them; in a fresh interpreter, as the PLY bound."""
    cmd = [sys.executable, "-c", DAT_FROMFILE, path, str(vertices * steps)]
    return Runs(cmd, lambda f: float(f["fromfile_s"]))


def ascii_ply_figures(report, tools, grid):
    ascii_ply = grid + "_ascii.ply"
    (ours, _), (bound, _) = interleaved(geometry(tools, ascii_ply), parsebound(tools, ascii_ply))
    report.ratio("ASCII PLY load + geometry / parsebound", ours, bound, 1.3)


def binary_ply_figures(report, tools, grid, small):
    binary_ply = grid + "_binary.ply"
    vertices, faces = counts(tools, binary_ply)
    ours_runs = geometry(tools, binary_ply)
    # meshbench's read phase over the in-memory stand-in engine: its own loops, nothing else.
    floor = geometry(tools, f"floor:{vertices}:{faces}", "meshbench_floor")
    # The same workload on a tiny mesh gives the process's fixed memory.
    (ours, peak), (bound, _), (_, fixed_peak), (checksum, _), (load, _) = interleaved(
        ours_runs,
        fromfile(binary_ply, vertices, faces),
        geometry(tools, small + "_binary.ply"),
        Runs(floor.cmd, lambda f: float(f["read_s"])),
        Runs(ours_runs.cmd, lambda f: float(f["load_s"])),
    )
    binary_load_rows(report, "binary PLY", 1.8, ours, bound, checksum, load, peak, fixed_peak, vertices)


def twodm_figures(report, tools, grid, small, work):
    mesh_2dm = grid + ".2dm"
    vertices, _ = counts(tools, mesh_2dm)
    (read_2dm, peak), (bound, _), (_, fixed_peak) = interleaved(
        geometry(tools, mesh_2dm), parsebound(tools, mesh_2dm), geometry(tools, small + ".2dm")
    )
    report.ratio("2DM load + geometry / parsebound", read_2dm, bound, 1.3)
    report.peak_per_vertex("2DM peak memory per vertex", peak, fixed_peak, vertices)

    out_2dm = os.path.join(work, "written.2dm")
    write = Runs([tools["meshbench"], "write", mesh_2dm, out_2dm, "2DM"], lambda f: float(f["save_s"]))
    (write, _), (read_2dm, _) = interleaved(write, geometry(tools, mesh_2dm))
    report.ratio("2DM write / 2DM read", write, read_2dm, 2.0)


def dat_figures(report, tools, data, work):
    # Dataset files are written through the engine on a 500 x 500 grid, as the reference figures were.
    dat_mesh = os.path.join(data, "grid_dat.2dm")
    steps = 20
    vertices, faces = counts(tools, dat_mesh)
    for driver, name in (("ASCII_DAT", "ascii.dat"), ("BINARY_DAT", "binary.dat")):
        run_measured([tools["meshbench"], "writedat", dat_mesh, os.path.join(work, name), driver, str(steps)])

    ascii_dat = os.path.join(work, "ascii.dat")
    (ours, _), (bound, _) = interleaved(values(tools, dat_mesh, ascii_dat), parsebound(tools, ascii_dat))
    report.ratio("ASCII DAT load + values / parsebound", ours, bound, 1.3)

    binary_dat = os.path.join(work, "binary.dat")
    floor = values(tools, f"floor:{vertices}:{faces}", f"floor:{steps}", "meshbench_floor")
    (ours, _), (bound, _), (checksum, _) = interleaved(
        values(tools, dat_mesh, binary_dat), binary_dat_fromfile(binary_dat, vertices, steps), floor
    )
    report.ratio("binary DAT load + values / numpy read", ours, bound, 2.0)
    report.note(
        "meshbench's checksum loops alone / the same bound",
        checksum,
        bound,
        f"{checksum:.3f} s over an in-memory engine",
    )


RASTER_SIDE, RASTER_BANDS = 2000, 20

RASTER_BOUND = """
import ctypes, ctypes.util, sys, time
import numpy as np
gdal = ctypes.CDLL(ctypes.util.find_library("gdal") or "libgdal.so")
gdal.GDALOpen.restype = gdal.GDALGetRasterBand.restype = ctypes.c_void_p
gdal.GDALOpen.argtypes = [ctypes.c_char_p, ctypes.c_int]
gdal.GDALGetRasterBand.argtypes = [ctypes.c_void_p, ctypes.c_int]
gdal.GDALGetRasterCount.argtypes = gdal.GDALGetRasterXSize.argtypes = gdal.GDALGetRasterYSize.argtypes = [ctypes.c_void_p]
gdal.GDALRasterIO.argtypes = [ctypes.c_void_p, ctypes.c_int] + [ctypes.c_int] * 4 + [ctypes.c_void_p] + [ctypes.c_int] * 5
gdal.GDALClose.argtypes = [ctypes.c_void_p]
gdal.GDALAllRegister()
GDT_Float64 = 7
t0 = time.perf_counter()
raster = gdal.GDALOpen(sys.argv[1].encode(), 0)
nx, ny = gdal.GDALGetRasterXSize(raster), gdal.GDALGetRasterYSize(raster)
total = 0.0
for band in range(1, gdal.GDALGetRasterCount(raster) + 1):
    values = np.empty((ny, nx))
    assert gdal.GDALRasterIO(gdal.GDALGetRasterBand(raster, band), 0, 0, 0, nx, ny,
                             values.ctypes.data, nx, ny, GDT_Float64, 0, 0) == 0
    total += float(values[0, 0])
gdal.GDALClose(raster)
print("read_s=%.6f sum=%g" % (time.perf_counter() - t0, total))
"""


def make_raster(path, side, bands):
    """A CF netCDF raster of `bands` time steps of float32 on side x side cells, a few cells
    filled (no data), written with the netCDF4 package."""
    if os.path.exists(path):
        return
    import numpy as np
    import netCDF4

    with netCDF4.Dataset(path + ".part", "w", format="NETCDF3_64BIT_OFFSET") as nc:
        nc.createDimension("time", bands)
        nc.createDimension("lat", side)
        nc.createDimension("lon", side)
        time = nc.createVariable("time", "f8", ("time",))
        time.units = "hours since 2020-01-01 00:00:00"
        time[:] = np.arange(bands, dtype="f8")
        for name, first, units in (("lat", 40.0, "degrees_north"), ("lon", 0.0, "degrees_east")):
            axis = nc.createVariable(name, "f8", (name,))
            axis.units = units
            axis[:] = first + 0.01 * np.arange(side)
        speed = nc.createVariable("ws", "f4", ("time", "lat", "lon"), fill_value=np.float32(-9999))
        speed.long_name = "wind speed"
        ramp = np.add.outer(np.sin(0.01 * np.arange(side)), np.cos(0.013 * np.arange(side))).astype("f4")
        for step in range(bands):
            field = ramp + np.float32(step)
            field[step % side, ::97] = -9999  # one row of each step has gaps
            speed[step] = field
    os.replace(path + ".part", path)


def raster_figures(report, tools, data):
    """A netCDF raster read as a mesh: load, geometry and every value of every band, against one
    process reading every band whole with GDAL's RasterIO into fresh arrays."""
    raster = os.path.join(data, f"raster_{RASTER_SIDE}.nc")
    small = os.path.join(data, "raster_small.nc")
    make_raster(raster, RASTER_SIDE, RASTER_BANDS)
    make_raster(small, 10, RASTER_BANDS)
    uri = f'NETCDF:"{raster}"'
    geometry_run = geometry(tools, uri)
    values_run = Runs([tools["meshbench"], "values", uri], lambda f: float(f["read_s"]))

    def ours():
        (geometry_s, peak), (values_s, _) = geometry_run(), values_run()
        return geometry_s + values_s, peak

    bound = Runs([sys.executable, "-c", RASTER_BOUND, raster], lambda f: float(f["read_s"]))
    (ours_s, peak), (bound_s, _), (_, fixed_peak), (values_s, _) = interleaved(
        ours, bound, geometry(tools, f'NETCDF:"{small}"'), values_run
    )
    report.ratio(
        f"netCDF raster {RASTER_SIDE}^2 x {RASTER_BANDS} load + geometry + values / GDAL RasterIO", ours_s, bound_s, 1.5
    )
    report.note("the values (and active flags) alone / the same bound", values_s, bound_s, f"{values_s:.3f} s")
    vertices = RASTER_SIDE * RASTER_SIDE
    report.peak_per_vertex("netCDF raster peak memory per vertex, values in the file", peak, fixed_peak, vertices)


FIGURE_GROUPS = (
    "ascii_ply",
    "binary_ply",
    "2dm",
    "dat",
    "raster",
    "selafin",
    "mike21",
    "ugrid",
    "threaded",
    "hdf5",
    "python",
    "xarray",
)


def figure_groups(tools, shared, data, size, work):
    """Every group of figures by name, in the order `make bench` prints them."""
    grid = os.path.join(data, f"grid_{size}")
    small = os.path.join(data, "grid_small")
    return {
        "ascii_ply": lambda report: ascii_ply_figures(report, tools, grid),
        "binary_ply": lambda report: binary_ply_figures(report, tools, grid, small),
        "2dm": lambda report: twodm_figures(report, tools, grid, small, work),
        "dat": lambda report: dat_figures(report, tools, data, work),
        "raster": lambda report: raster_figures(report, tools, data),
        "selafin": lambda report: selafin_figures(report, tools, grid, small, work),
        "mike21": lambda report: mike21_figures(report, tools, grid, work),
        "ugrid": lambda report: ugrid_figures(report, tools, data, size, work),
        "threaded": lambda report: threaded_reader_figures(report, tools, shared, data, size, work),
        "hdf5": lambda report: hdf5_figures(report, tools, data),
        "python": lambda report: python_figures(report, data, size, work),
        "xarray": lambda report: xarray_figures(report, tools, data, work),
    }


def make_inputs(tools, shared, data, size):
    perfgen = os.path.join(shared, "tools", "perfgen.py")
    for tag, nx, ply in ((str(size), size, True), ("small", 10, True), ("dat", 500, False)):
        if not os.path.exists(os.path.join(data, f"grid_{tag}.2dm")):
            cmd = [sys.executable, perfgen, data, tag, str(nx), str(nx)] + (["--ply"] if ply else [])
            subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)


def pin_to_one_cpu():
    """Runs the benchmark and every program it starts on one CPU. The CPUs of a shared virtual
    machine need not be equally fast (here some ran the same parse at half the speed of others),
    so a figure and its bound must run on the same one to be compared."""
    if hasattr(os, "sched_setaffinity"):
        allowed = sorted(os.sched_getaffinity(0))
        os.sched_setaffinity(0, {allowed[-1]})


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--shared", default=os.path.join(HERE, "..", "..", "shared"))
    parser.add_argument("--size", type=int, default=1000, help="grid side: size x size vertices")
    parser.add_argument("--data", default=os.path.join(HERE, "out"), help="where the inputs are kept")
    parser.add_argument("--only", nargs="+", choices=FIGURE_GROUPS, help="run only these groups of figures")
    args = parser.parse_args()

    names = ("meshbench", "meshbench_floor", "parsebound", "netcdf_bound")
    tools = {name: os.path.join(args.build, name) for name in names}
    for path in tools.values():
        if not os.path.exists(path):
            sys.exit(f"{path} not found: run `make build` with the shared folder beside the project")
    os.makedirs(args.data, exist_ok=True)
    make_inputs(tools, args.shared, args.data, args.size)

    pin_to_one_cpu()
    report = Report()
    with tempfile.TemporaryDirectory() as work:
        groups = figure_groups(tools, args.shared, args.data, args.size, work)
        assert tuple(groups) == FIGURE_GROUPS
        for name, figures in groups.items():
            if not args.only or name in args.only:
                figures(report)
    report.print()


if __name__ == "__main__":
    main()
