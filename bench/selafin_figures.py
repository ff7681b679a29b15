"""The SELAFIN and Mike21 figures of `make bench`: the 1M-vertex grid written as SELAFIN (mesh alone
and with 20 time steps) read against numpy.fromfile of its arrays, the write against the read, and
the grid as a Mike21 mesh against parsebound."""

import os
import shutil
import sys
import tempfile

from measure import Runs, binary_load_rows, counts, geometry, interleaved, parsebound, run_measured


SELAFIN_FROMFILE = """
import json, sys, time
import numpy as np
path, arrays = sys.argv[1], json.loads(sys.argv[2])
t0 = time.perf_counter()
with open(path, "rb") as f:
    read = [np.fromfile(f, dtype=dtype, count=count, offset=offset - f.tell()) for offset, count, dtype in arrays]
seconds = time.perf_counter() - t0
assert all(a.size == count for a, (_, count, _) in zip(read, arrays))
print("fromfile_s=%.6f" % seconds)
"""


MEMORY_FOLDER = "/dev/shm"

DISK_SYNC = """
import os, sys, time
path, size = sys.argv[1], int(sys.argv[2])
block = bytes(range(256)) * 4096
fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
for start in range(0, size, len(block)):
    os.write(fd, block[: min(len(block), size - start)])
t0 = time.perf_counter()
os.fsync(fd)
seconds = time.perf_counter() - t0
os.close(fd)
os.unlink(path)
print("sync_s=%.6f" % seconds)
"""


PLAIN_WRITE = """
import os, sys, time
path, size = sys.argv[1], int(sys.argv[2])
block = memoryview(bytes(range(256)) * 1024)
t0 = time.perf_counter()
fd = os.open(path + ".new", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
for start in range(0, size, len(block)):
    os.write(fd, block[: min(len(block), size - start)])
os.close(fd)
os.replace(path + ".new", path)
seconds = time.perf_counter() - t0
print("write_s=%.6f" % seconds)
"""


def plain_write(path, size):
    """A plain write() of `size` bytes from one reused block into a new file renamed over `path`
    (the previous run's): what the kernel alone costs any save of a file of that size there."""
    return Runs([sys.executable, "-c", PLAIN_WRITE, path, str(size)], lambda f: float(f["write_s"]))


def disk_sync(path, size):
    """The fsync alone of a freshly written file of `size` bytes at `path`: what any durable save
    of that file waits for on this disk, whatever its writer does."""
    return Runs([sys.executable, "-c", DISK_SYNC, path, str(size)], lambda f: float(f["sync_s"]))


def selafin_arrays(path, with_steps):
    """(offset, count, dtype) of the IKLE, X and Y records of a SELAFIN file written by our
    writer (big-endian, no date), and of every time step's values when `with_steps`."""
    import struct

    with open(path, "rb") as f:

        def record():
            (length,) = struct.unpack(">i", f.read(4))
            start = f.tell()
            f.seek(length + 4, 1)
            return start, length

        record()  # title
        start, _ = record()
        f.seek(start)
        variables = struct.unpack(">i", f.read(4))[0]
        f.seek(start + 12)
        for _ in range(variables + 1):  # names, parameters
            record()
        start, _ = record()
        f.seek(start)
        elements, vertices, per_element = struct.unpack(">3i", f.read(12))
        f.seek(start + 20)
        ikle, _ = record()
        record()  # boundary points
        x, length = record()
        real = ">f%d" % (length // vertices)
        y, _ = record()
        arrays = [(ikle, elements * per_element, ">i4"), (x, vertices, real), (y, vertices, real)]
        while with_steps:
            header = f.read(4)
            if len(header) < 4:
                break
            f.seek(struct.unpack(">i", header)[0] + 4, 1)  # the time
            for _ in range(variables):
                arrays.append((record()[0], vertices, real))
    return arrays


def selafin_fromfile(path, with_steps):
    """numpy.fromfile of the SELAFIN file's IKLE, X and Y records (and of every time step's
    values), each run in a fresh interpreter, as the binary PLY bound."""
    import json

    cmd = [sys.executable, "-c", SELAFIN_FROMFILE, path, json.dumps(selafin_arrays(path, with_steps))]
    return Runs(cmd, lambda f: float(f["fromfile_s"]))


def selafin_figures(report, tools, grid, small, work):
    mesh_2dm = grid + ".2dm"
    mesh_slf, steps_slf, small_slf = (os.path.join(work, name) for name in ("grid.slf", "steps.slf", "small.slf"))
    write = Runs([tools["meshbench"], "write", mesh_2dm, mesh_slf, "SELAFIN"], lambda f: float(f["save_s"]))
    write()
    run_measured([tools["meshbench"], "write", small + ".2dm", small_slf, "SELAFIN"])
    run_measured([tools["meshbench"], "writedat", mesh_2dm, steps_slf, "SELAFIN", "20"])
    vertices, faces = counts(tools, mesh_slf)

    ours_runs = geometry(tools, mesh_slf)
    floor = geometry(tools, f"floor:{vertices}:{faces}", "meshbench_floor")
    (ours, peak), (bound, _), (_, fixed_peak), (_, steps_peak), (checksum, _), (load, _) = interleaved(
        ours_runs,
        selafin_fromfile(mesh_slf, False),
        geometry(tools, small_slf),
        geometry(tools, steps_slf),
        Runs(floor.cmd, lambda f: float(f["read_s"])),
        Runs(ours_runs.cmd, lambda f: float(f["load_s"])),
    )
    binary_load_rows(report, "SELAFIN", 1.3, ours, bound, checksum, load, peak, fixed_peak, vertices)
    report.value(
        "SELAFIN 20-step file: memory beyond the mesh alone per vertex",
        (steps_peak - peak) / vertices,
        1,
        " B",
        f"peak {steps_peak / 2**20:.0f} MiB with the steps, {peak / 2**20:.0f} MiB without",
    )

    all_values = Runs(
        [tools["meshbench"], "values", steps_slf],
        lambda f: float(f["load_s"]) + float(f["datasets_s"]) + float(f["read_s"]),
    )
    (ours, _), (bound, _) = interleaved(all_values, selafin_fromfile(steps_slf, True))
    report.ratio("SELAFIN load + every time step / numpy.fromfile", ours, bound, 1.3)

    # The read comes from the system's cache, so the writer's own work is measured against it with
    # its output in memory too (tmpfs, where a sync costs nothing); the save to disk, which waits for
    # the disk to hold the file, is shown beside it with the disk's sync alone.
    in_memory = tempfile.mkdtemp(dir=MEMORY_FOLDER) if os.path.isdir(MEMORY_FOLDER) else work
    try:
        written_in_memory = Runs(
            [tools["meshbench"], "write", mesh_2dm, os.path.join(in_memory, "grid.slf"), "SELAFIN"],
            lambda f: float(f["save_s"]),
        )
        size = os.path.getsize(mesh_slf)
        sync = disk_sync(os.path.join(work, "sync.bin"), size)
        kernel = plain_write(os.path.join(in_memory, "plain.bin"), size)
        (written, _), (on_disk, _), (read, _), (synced, _), (plain, _) = interleaved(
            written_in_memory, write, geometry(tools, mesh_slf), sync, kernel
        )
    finally:
        if in_memory != work:
            shutil.rmtree(in_memory)
    where = "to tmpfs" if in_memory != work else "to disk (no tmpfs here)"
    report.ratio(f"SELAFIN write {where} / SELAFIN read", written, read, 2.0)
    report.note(f"a plain write() of a file of its size {where} / the same read", plain, read, f"{plain:.3f} s")
    report.note("the same write to disk, synced / the same read", on_disk, read, f"{on_disk:.3f} s")
    report.note("the disk's sync of a file of its size alone / the same read", synced, read, f"{synced:.3f} s")


def mike21_figures(report, tools, grid, work):
    mesh = os.path.join(work, "grid.mesh")
    run_measured([tools["meshbench"], "write", grid + ".2dm", mesh, "Mike21"])
    (ours, _), (bound, _) = interleaved(geometry(tools, mesh), parsebound(tools, mesh))
    report.ratio("Mike21 load + geometry / parsebound", ours, bound, 1.3)
