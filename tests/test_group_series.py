"""DatasetGroup members over a whole time series: times, datetimes, values(start, stop),
active(index) and inactive(index), on ASCII and binary DAT results with and without active flags and reference time."""

import struct

import numpy as np
import pytest

import zorvane
from group_fixtures import strip_grid

# Four nodes, two triangles.
MESH_2DM = "MESH2D\nND 1 0 0 0\nND 2 1 0 0\nND 3 1 1 0\nND 4 0 1 0\nE3T 1 1 2 3 1\nE3T 2 1 3 4 1\n"
# 2022-01-01T00:00:00 as a Julian day.
JULIAN_2022 = 2459580.5
TIMES = [0.0, 0.5, 25.25]
FLAGS = [[1, 1], [0, 1], [1, 0]]


def step_values(step, vector):
    values = np.arange(4, dtype=float) + 10 * step
    return np.stack([values, -values], axis=1) if vector else values


def ascii_dat(vector, with_flags, reference):
    lines = ["DATASET", 'OBJTYPE "mesh2d"']
    if reference:
        lines.append("RT_JULIAN %.6f" % JULIAN_2022)
    lines += ["BEGVEC" if vector else "BEGSCL", "ND 4", "NC 2", 'NAME "depth"']
    for step, time in enumerate(TIMES):
        lines.append("TS %d %s" % (1 if with_flags else 0, time))
        if with_flags:
            lines += [str(flag) for flag in FLAGS[step]]
        values = step_values(step, vector)
        lines += [" ".join(repr(float(x)) for x in np.atleast_1d(row)) for row in values]
    lines.append("ENDDS")
    return ("\n".join(lines) + "\n").encode()


def binary_dat(vector, with_flags, reference):
    card = lambda number: struct.pack("<i", number)  # noqa: E731
    out = [card(3000), card(100), card(3), card(110), card(4), card(120), card(1)]
    out += [card(140 if vector else 130), card(170), card(4), card(180), card(2)]
    out += [card(190), b"depth".ljust(40, b"\0")]
    if reference:
        out += [card(240), b"\1", struct.pack("<d", JULIAN_2022)]
    for step, time in enumerate(TIMES):
        out += [card(200), b"\1" if with_flags else b"\0", struct.pack("<f", time)]
        if with_flags:
            out.append(bytes(FLAGS[step]))
        out.append(step_values(step, vector).astype("<f4").tobytes())
    out.append(card(210))
    return b"".join(out)


CASES = [
    pytest.param(
        writer,
        vector,
        flags,
        reference,
        id="%s-%s-%s-%s"
        % (
            writer.__name__,
            "vector" if vector else "scalar",
            "flags" if flags else "noflags",
            "reference" if reference else "noreference",
        ),
    )
    for writer, vector, flags, reference in [
        (ascii_dat, False, True, True),
        (ascii_dat, True, False, False),
        (binary_dat, False, True, True),
        (binary_dat, True, False, False),
    ]
]


@pytest.fixture
def results(tmp_path):
    mesh_path = tmp_path / "plain.2dm"
    mesh_path.write_text(MESH_2DM)

    def load(writer, vector, flags, reference):
        dat = tmp_path / "depth.dat"
        dat.write_bytes(writer(vector, flags, reference))
        mesh = zorvane.PyMesh(str(mesh_path))
        [group] = mesh.load_datasets(str(dat))
        return group

    return load


@pytest.mark.parametrize("writer, vector, flags, reference", CASES)
def test_series_members_agree_with_the_per_dataset_ones(results, writer, vector, flags, reference):
    group = results(writer, vector, flags, reference)
    assert group.dataset_count == 3 and group.has_scalar is not vector

    times = group.times
    assert times.dtype == np.float64
    np.testing.assert_allclose(times, [group.dataset_time(i) for i in range(3)])
    np.testing.assert_allclose(times, TIMES, rtol=1e-6)

    if reference:
        start = np.datetime64("2022-01-01T00:00:00", "ms")
        expected = start + np.rint(times * 3600000).astype("int64").astype("timedelta64[ms]")
        assert group.datetimes.dtype == np.dtype("datetime64[ms]")
        np.testing.assert_array_equal(group.datetimes, expected)
    else:
        assert group.reference_time == ""
        assert group.datetimes is None

    values = group.values()
    assert values.dtype == np.float64 and values.flags.c_contiguous
    assert values.shape == ((3, 4, 2) if vector else (3, 4))
    for i in range(3):
        one = group.data(i)
        expected = np.stack([one["U"], one["V"]], axis=1) if vector else one["U"]
        np.testing.assert_array_equal(values[i], expected)
    np.testing.assert_array_equal(group.values(1), values[1:])
    np.testing.assert_array_equal(group.values(start=1, stop=2), values[1:2])
    assert group.values(2, 1).shape == ((0, 4, 2) if vector else (0, 4))

    for i in range(3):
        active, inactive = group.active(i), group.inactive(i)
        if flags:
            assert active.dtype == np.bool_
            np.testing.assert_array_equal(active, np.array(FLAGS[i], dtype=bool))
            assert inactive.dtype == np.int64
            np.testing.assert_array_equal(inactive, np.flatnonzero(~active))
        else:
            assert active is None and inactive is None


def test_inactive_faces_past_the_first_block_of_flags(tmp_path):
    columns = 9000  # flags are read 4096 at a time
    mesh = strip_grid(columns)
    mesh_path = str(tmp_path / "strip.2dm")
    mesh.save(mesh_path)
    dry = [0, 4095, 4096, 8191, 8999]
    flags = np.ones(columns, dtype=int)
    flags[dry] = 0
    vertices = 2 * (columns + 1)
    lines = ["DATASET", 'OBJTYPE "mesh2d"', "BEGSCL", f"ND {vertices}", f"NC {columns}", 'NAME "wet"']
    lines += ["TS 1 0.0", *map(str, flags), *["1.0"] * vertices, "TS 1 1.0", *["1"] * columns, *["2.0"] * vertices]
    dat = tmp_path / "wet.dat"
    dat.write_text("\n".join(lines + ["ENDDS"]) + "\n")
    [group] = zorvane.PyMesh(mesh_path).load_datasets(str(dat))
    np.testing.assert_array_equal(group.inactive(0), dry)
    np.testing.assert_array_equal(group.inactive(0), np.flatnonzero(~group.active(0)))
    assert group.inactive(1).shape == (0,) and group.inactive(1).dtype == np.int64


def test_faces_group_and_in_memory_group(tmp_path):
    mesh = zorvane.PyMesh()
    mesh.vertices = np.array([(0, 0, 0), (1, 0, 0), (1, 1, 0)], dtype=[("X", "f8"), ("Y", "f8"), ("Z", "f8")])
    mesh.faces = np.array([(3, 0, 1, 2)], dtype=[("Vertices", "u4"), ("V0", "u4"), ("V1", "u4"), ("V2", "u4")])
    group = mesh.add_group("level", location=zorvane.DataOnFaces)
    for time in (1.0, 2.0):
        group.add_data(np.array([(time * 3,)], dtype=[("U", "f8")]), time)
    np.testing.assert_array_equal(group.values(), [[3.0], [6.0]])
    np.testing.assert_array_equal(group.times, [1.0, 2.0])
    assert group.active(0) is None
    group.reference_time = "1999-12-31T23:00:00"
    np.testing.assert_array_equal(
        group.datetimes, np.array(["2000-01-01T00:00", "2000-01-01T01:00"], dtype="datetime64[ms]")
    )


def test_series_arguments_and_ranges(results):
    group = results(ascii_dat, False, True, True)
    with pytest.raises(TypeError, match="^an integer is required$"):
        group.values("0")
    with pytest.raises(TypeError, match="^an integer is required$"):
        group.active(None)
    with pytest.raises(OverflowError):
        group.values(0, 2**40)
    with pytest.raises(TypeError):
        group.active()
    with pytest.raises(TypeError):
        group.values(0, 1, 2)
    with pytest.raises(TypeError):
        group.values(begin=0)
    # Indexes the group has no dataset for: MDAL's status, as data(i) reports it.
    for call in (
        lambda: group.values(0, 4),
        lambda: group.values(-1),
        lambda: group.active(3),
        lambda: group.inactive(3),
    ):
        with pytest.raises(ValueError, match="^Err_IncompatibleDatasetGroup$") as error:
            call()
        assert error.value.__notes__[0].startswith("Requested index:")
    assert group.values(1.9, 2.5).shape == (1, 4)  # floats truncate, as for data(i)


def test_series_members_on_detached_and_stale_groups(tmp_path):
    detached = zorvane.DatasetGroup()
    assert detached.times.shape == (0,)
    assert detached.datetimes is None
    with pytest.raises(ValueError, match="no usable MDAL group"):
        detached.values()
    mesh = zorvane.PyMesh()
    group = mesh.add_group("g")
    with mesh:
        pass
    for member in ("times", "datetimes"):
        with pytest.raises(ValueError, match="no usable MDAL group"):
            getattr(group, member)
    for member in (group.active, group.inactive):
        with pytest.raises(ValueError, match="no usable MDAL group"):
            member(0)


def test_series_members_come_after_the_documented_ones():
    names = [name for name in vars(zorvane.DatasetGroup) if not name.startswith("__")]
    # Methods after the documented methods, properties after the documented properties.
    assert names[names.index("add_volumetric") + 1 :][:2] == ["values", "active"]
    assert names[-3:] == ["uri", "times", "datetimes"]
    for member in ("values", "active", "times", "datetimes"):
        assert getattr(zorvane.DatasetGroup, member).__doc__
