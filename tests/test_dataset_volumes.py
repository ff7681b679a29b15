"""Data on volumes: a stacked mesh built here, its vertical structure, and refused 3D input."""

import numpy as np
import pytest

from zorvane import MDAL_DataLocation
from group_fixtures import (
    LEVEL_COUNT_DTYPE,
    LEVEL_VALUE_DTYPE,
    SCALAR_DTYPE,
    STACK_LEVEL_COUNTS,
    STACK_LEVEL_VALUES,
    STACK_SCALARS,
    add_stacked_group,
    level_counts,
    level_values,
    scalar_values,
    square,
    vector_values,
)  # noqa: F401


def test_stacked_scalar_group(square):
    group = add_stacked_group(square, time=3.0)
    assert group.location is MDAL_DataLocation.DataOnVolumes
    assert group.dataset_count == 1 and group.dataset_time(0) == 3.0
    assert group.level_count == 3
    values = group.data(0)
    assert values.dtype == np.dtype(SCALAR_DTYPE)
    assert list(values["U"]) == STACK_SCALARS

    counts, levels, face_to_volume = group.volumetric(0)
    assert counts.dtype == np.dtype(LEVEL_COUNT_DTYPE) and levels.dtype == np.dtype(LEVEL_VALUE_DTYPE)
    assert face_to_volume.dtype == np.dtype(LEVEL_COUNT_DTYPE)
    assert list(counts["value"]) == STACK_LEVEL_COUNTS
    assert list(levels["value"]) == STACK_LEVEL_VALUES
    assert list(face_to_volume["value"]) == [0, 2]
    assert len(counts) == len(face_to_volume) == square.face_count
    assert len(levels) == len(values) + square.face_count


def test_stacked_vector_group(square):
    group = add_stacked_group(square, vector=True)
    values = group.data()
    assert list(values["U"]) == STACK_SCALARS and list(values["V"]) == [-v for v in STACK_SCALARS]
    assert list(group.volumetric()[0]["value"]) == STACK_LEVEL_COUNTS


def test_volume_arrays_taken_out_go_back_in(square):
    source = add_stacked_group(square, "a")
    target = square.add_group("b", location=MDAL_DataLocation.DataOnVolumes)
    counts, levels, _ = source.volumetric(0)
    target.add_volumetric(source.data(0), counts, levels, 1.5)
    np.testing.assert_array_equal(target.data(0), source.data(0))
    for copied, original in zip(target.volumetric(0), source.volumetric(0)):
        np.testing.assert_array_equal(copied, original)


def test_volumetric_needs_a_group_on_volumes(square):
    group = square.add_group("f", location=MDAL_DataLocation.DataOnFaces)
    with pytest.raises(ValueError, match="^Group has no data on volumes$"):
        group.volumetric("not even an index")


def test_volumetric_index_conversion(square):
    group = add_stacked_group(square)
    with pytest.raises(TypeError, match="^an integer is required$"):
        group.volumetric("0")
    assert list(group.volumetric(index=0.7)[0]["value"]) == STACK_LEVEL_COUNTS


def test_plain_level_counts_are_read_and_reported(square):
    group = square.add_group("layers", location=MDAL_DataLocation.DataOnVolumes)
    with pytest.raises(ValueError, match="^Err_UnsupportedElement$"):
        group.add_volumetric(
            scalar_values(STACK_SCALARS), np.array(STACK_LEVEL_COUNTS, dtype="i4"), level_values(STACK_LEVEL_VALUES)
        )
    # The dataset was added all the same, with the counts read correctly.
    assert group.dataset_count == 1
    assert list(group.volumetric(0)[0]["value"]) == STACK_LEVEL_COUNTS


def test_plain_values_are_refused(square):
    group = square.add_group("layers", location=MDAL_DataLocation.DataOnVolumes)
    with pytest.raises(ValueError, match="^Err_UnsupportedElement$"):
        group.add_volumetric(
            np.array(STACK_SCALARS), level_counts(STACK_LEVEL_COUNTS), level_values(STACK_LEVEL_VALUES)
        )
    assert group.dataset_count == 0


def test_3d_data_on_a_face_group_is_left_to_mdal(square):
    group = square.add_group("f", location=MDAL_DataLocation.DataOnFaces)
    with pytest.raises(ValueError, match="^Err_MissingDriverCapability$"):
        group.add_volumetric(
            scalar_values(STACK_SCALARS), level_counts(STACK_LEVEL_COUNTS), level_values(STACK_LEVEL_VALUES)
        )
    assert group.dataset_count == 0


GOOD = dict(values=STACK_SCALARS, counts=STACK_LEVEL_COUNTS, levels=STACK_LEVEL_VALUES)


@pytest.mark.parametrize(
    "change, message",
    [
        (dict(counts=[2]), "level_counts"),  # fewer counts than faces
        (dict(counts=[2, 3, 1]), "level_counts"),  # more counts than faces
        (dict(counts=[3, 3]), "data"),  # counts add up to more volumes than values
        (dict(values=STACK_SCALARS[:4]), "data"),  # fewer values than volumes
        (dict(levels=STACK_LEVEL_VALUES[:6]), "level_values"),  # one level value short
        (dict(counts=[-1, 6]), "negative"),
    ],
)
def test_3d_arrays_that_do_not_fit_are_refused(square, change, message):
    group = square.add_group("layers", location=MDAL_DataLocation.DataOnVolumes)
    arrays = dict(GOOD, **change)
    with pytest.raises(ValueError, match=message):
        group.add_volumetric(
            scalar_values(arrays["values"]), level_counts(arrays["counts"], "i4"), level_values(arrays["levels"])
        )
    assert group.dataset_count == 0


@pytest.mark.parametrize(
    "counts, levels, message",
    [
        (np.array(STACK_LEVEL_COUNTS, dtype="i2"), level_values(STACK_LEVEL_VALUES), "level_counts"),
        (np.array(STACK_LEVEL_COUNTS, dtype="i8"), level_values(STACK_LEVEL_VALUES), "level_counts"),
        (level_counts(STACK_LEVEL_COUNTS), np.array(STACK_LEVEL_VALUES, dtype="f4"), "level_values"),
        (level_counts(STACK_LEVEL_COUNTS), np.zeros((7, 1)), "level_values"),
    ],
)
def test_level_arrays_of_other_types_are_refused(square, counts, levels, message):
    group = square.add_group("layers", location=MDAL_DataLocation.DataOnVolumes)
    with pytest.raises(ValueError, match=message):
        group.add_volumetric(scalar_values(STACK_SCALARS), counts, levels)
    assert group.dataset_count == 0


def test_vector_values_need_two_fields_on_volumes(square):
    group = square.add_group("layers", location=MDAL_DataLocation.DataOnVolumes, vector=True)
    with pytest.raises(ValueError, match="fields"):
        group.add_volumetric(
            scalar_values(STACK_SCALARS), level_counts(STACK_LEVEL_COUNTS), level_values(STACK_LEVEL_VALUES)
        )
    group.add_volumetric(
        vector_values([(v, v) for v in STACK_SCALARS]),
        level_counts(STACK_LEVEL_COUNTS),
        level_values(STACK_LEVEL_VALUES),
    )
    assert group.dataset_count == 1


@pytest.mark.parametrize("position", [0, 1, 2])
def test_add_volumetric_needs_arrays(square, position):
    group = square.add_group("layers", location=MDAL_DataLocation.DataOnVolumes)
    arrays = [scalar_values(STACK_SCALARS), level_counts(STACK_LEVEL_COUNTS), level_values(STACK_LEVEL_VALUES)]
    arrays[position] = None
    with pytest.raises(TypeError, match="^Cannot convert NoneType to numpy.ndarray$"):
        group.add_volumetric(*arrays)
    assert group.dataset_count == 0


def test_a_subclass_cannot_pass_other_integers_off_as_level_counts(square):
    class Liar(np.ndarray):
        @property
        def dtype(self):
            return np.dtype("i4")

    counts = np.array(STACK_LEVEL_COUNTS, dtype="i8").view(Liar)  # 8-byte counts claiming to be 4-byte
    group = square.add_group("layers", location=MDAL_DataLocation.DataOnVolumes)
    with pytest.raises(ValueError, match="level_counts"):
        group.add_volumetric(scalar_values(STACK_SCALARS), counts, level_values(STACK_LEVEL_VALUES))
    assert group.dataset_count == 0
