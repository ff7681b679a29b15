"""Writes the small sample files of examples/data/ that the README and examples/quickstart.py open.

    python3 examples/make_data.py [folder]     (default: examples/data beside this script)

The files are plain text, written from the tables below, so the shipped copies can always be
remade and checked (tests/test_first_hour.py compares them with what this script writes):

- small.ply          a PLY mesh: 6 vertices, a quad and two triangles, two edges, a CRS
- channel.2dm        a 2DM mesh of a short channel: 8 nodes, 6 triangles
- channel_depth.dat  ASCII DAT water depths on the channel's nodes: 4 time steps, wet/dry flags
                     for the triangles, and a reference time (2024-06-01 06:00)
"""

import pathlib
import sys

SMALL_PLY = """ply
format ascii 1.0
comment crs: EPSG:32633
comment title: a small example mesh
element vertex 6
property double x
property double y
property double z
element face 3
property list uchar int vertex_indices
element edge 2
property int vertex1
property int vertex2
end_header
500000 4649776 12.5
500010 4649776 13
500020 4649776 12.75
500000 4649786 11.25
500010 4649786 10.5
500020 4649786 11
4 0 1 4 3
3 1 2 4
3 2 5 4
0 1
1 2
"""

# Two rows of nodes along the channel, 10 m apart across it, 25 m along it; the bed falls
# downstream and is lower on the left bank.
CHANNEL_NODES = [(25.0 * i, 10.0 * row, 12.0 - 0.5 * i - 0.3 * (1 - row)) for row in (0, 1) for i in range(4)]
# Node ids are 1-based: nodes 1-4 are the left bank, 5-8 the right.
CHANNEL_TRIANGLES = [(1, 2, 6), (1, 6, 5), (2, 3, 7), (2, 7, 6), (3, 4, 8), (3, 8, 7)]

# Hours since the reference time, and the water level of each step: the flood rises, then falls.
DEPTH_TIMES = [0.0, 1.0, 2.5, 4.0]
WATER_LEVELS = [11.0, 11.8, 12.2, 11.4]
REFERENCE_JULIAN_DAY = 2460462.75  # 2024-06-01T06:00:00


def channel_2dm():
    lines = ["MESH2D"]
    lines += ["ND %d %g %g %g" % (n, x, y, z) for n, (x, y, z) in enumerate(CHANNEL_NODES, start=1)]
    lines += ["E3T %d %d %d %d 1" % ((e,) + t) for e, t in enumerate(CHANNEL_TRIANGLES, start=1)]
    return "\n".join(lines) + "\n"


def channel_depth_dat():
    lines = [
        "DATASET",
        'OBJTYPE "mesh2d"',
        "RT_JULIAN %.6f" % REFERENCE_JULIAN_DAY,
        "BEGSCL",
        "ND %d" % len(CHANNEL_NODES),
        "NC %d" % len(CHANNEL_TRIANGLES),
        'NAME "depth"',
        "TIMEUNITS hours",
    ]
    for time, level in zip(DEPTH_TIMES, WATER_LEVELS):
        depths = [max(0.0, level - z) for (_, _, z) in CHANNEL_NODES]
        lines.append("TS 1 %g" % time)
        # A triangle is wet when water stands on all its nodes.
        lines += ["1" if all(depths[n - 1] > 0 for n in t) else "0" for t in CHANNEL_TRIANGLES]
        lines += ["%.3f" % depth for depth in depths]
    lines.append("ENDDS")
    return "\n".join(lines) + "\n"


FILES = {
    "small.ply": SMALL_PLY,
    "channel.2dm": channel_2dm(),
    "channel_depth.dat": channel_depth_dat(),
}


def write(folder):
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    for name, text in FILES.items():
        (folder / name).write_text(text)


if __name__ == "__main__":
    write(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent / "data")
