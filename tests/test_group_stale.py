"""Groups whose MDAL handle is gone or was never there. MDAL frees a mesh's groups when the mesh is
closed, and drops them all when geometry is added; such a handle must never reach MDAL again.
Each case runs in its own interpreter, so a handle that did reach MDAL cannot take this one down.
A group with no handle at all (detached, or for an index MDAL has no group for) is no danger: MDAL
answers a null handle with its failure values, and the group passes them on."""

import math

import numpy as np
import pytest

import zorvane
from group_fixtures import make_mesh, scalar_values

from group_fixtures import run_isolated

# Touches every member of `group`; each must raise the one ValueError, and nothing else may happen.
EXERCISE_EVERY_MEMBER = """
import numpy as np
import zorvane
from group_fixtures import (make_mesh, scalar_values, level_counts, level_values,
                            STACK_LEVEL_COUNTS, STACK_LEVEL_VALUES, STACK_SCALARS)

def members(group):
    values = scalar_values([1.0, 2.0, 3.0, 4.0])
    yield "location", lambda: group.location
    yield "name", lambda: group.name
    yield "dataset_count", lambda: group.dataset_count
    yield "driver_name", lambda: group.driver_name
    yield "has_scalar", lambda: group.has_scalar
    yield "is_temporal", lambda: group.is_temporal
    yield "reference_time", lambda: group.reference_time
    yield "reference_time=", lambda: setattr(group, "reference_time", "2020-01-01T00:00:00")
    yield "level_count", lambda: group.level_count
    yield "minmax", lambda: group.minmax
    yield "metadata", lambda: group.metadata
    yield "metadata=", lambda: setattr(group, "metadata", {"a": "b"})
    yield "vertex_count", lambda: group.vertex_count
    yield "face_count", lambda: group.face_count
    yield "edge_count", lambda: group.edge_count
    yield "edit_mode", lambda: group.edit_mode
    yield "uri", lambda: group.uri
    yield "data", lambda: group.data(0)
    yield "dataset_time", lambda: group.dataset_time(0)
    yield "volumetric", lambda: group.volumetric(0)
    yield "add_data", lambda: group.add_data(values, 1.0)
    yield "add_volumetric", lambda: group.add_volumetric(
        scalar_values(STACK_SCALARS), level_counts(STACK_LEVEL_COUNTS), level_values(STACK_LEVEL_VALUES))
    yield "save", lambda: group.save()
    yield "get_metadata", lambda: group.get_metadata("name")
    yield "add_metadata", lambda: group.add_metadata("k", "v")
    yield "copy into a mesh", lambda: make_mesh().add_group(group)

def check(group):
    for name, use in members(group):
        try:
            use()
        except ValueError as error:
            assert "no usable MDAL group" in str(error), (name, error)
        else:
            raise AssertionError(name + " reached MDAL with a stale handle")
    # What does not need MDAL still works.
    assert group.mesh is None or isinstance(group.mesh, zorvane.PyMesh)
    group.mesh = None
    print("checked")
"""


def run_case(setup):
    process = run_isolated(EXERCISE_EVERY_MEMBER + setup)
    assert process.returncode == 0, process.stderr
    assert process.stdout.strip().endswith("checked"), process.stdout + process.stderr


CASES = {
    "mesh closed by __exit__": """
with make_mesh() as mesh:
    group = mesh.add_group("g")
    group.add_data(scalar_values([1.0, 2.0, 3.0, 4.0]))
    assert group.name == "g"
check(group)
""",
    "mesh closed while other groups were listed": """
mesh = make_mesh()
mesh.add_group("a")
groups = mesh.groups
mesh.__exit__(None, None, None)
for group in groups:
    check(group)
""",
    "vertices added after the group was taken": """
mesh = make_mesh()
group = mesh.add_group("g")
group.add_data(scalar_values([1.0, 2.0, 3.0, 4.0]))
mesh.vertices = mesh.vertices
assert mesh.group_count == 0
check(group)
""",
    "faces added": """
mesh = make_mesh()
group = mesh.add_group("g", location=zorvane.DataOnFaces)
mesh.faces = mesh.faces
check(group)
""",
    "edges added": """
mesh = make_mesh()
group = mesh.add_group("g", location=zorvane.DataOnEdges)
mesh.edges = mesh.edges
check(group)
""",
    "geometry replaced by deep_copy": """
mesh = make_mesh()
group = mesh.add_group("g")
mesh.deep_copy(make_mesh())
check(group)
""",
    "group of a reloaded mesh survives, the old one does not": """
import tempfile, os
mesh = make_mesh()
old = mesh.add_group("g")
old.add_data(scalar_values([1.0, 2.0, 3.0, 4.0]))
path = os.path.join(tempfile.mkdtemp(), "m.ply")
mesh.save('PLY:"%s"' % path)
with zorvane.PyMesh(path) as loaded:
    kept = loaded.group("g")
    assert list(kept.data(0)["U"]) == [1.0, 2.0, 3.0, 4.0]
mesh.__exit__(None, None, None)
check(old)
check(kept)
""",
}


@pytest.mark.parametrize("setup", list(CASES.values()), ids=list(CASES))
def test_stale_group_raises_and_the_interpreter_survives(setup):
    run_case(setup)


def null_handle_groups():
    mesh = make_mesh()
    return {
        "detached": zorvane.DatasetGroup(),
        "index past the groups": mesh.group(3),
        "negative index": mesh.group(-1),
    }


@pytest.mark.parametrize("which", ["detached", "index past the groups", "negative index"])
def test_a_group_without_handle_answers_as_mdal_does_for_none(which):
    group = null_handle_groups()[which]
    assert (group.name, group.driver_name, group.uri, group.reference_time) == ("", "", "", "")
    assert group.location is zorvane.MDAL_DataLocation.DataInvalidLocation
    assert (group.dataset_count, group.level_count, group.vertex_count, group.face_count) == (0, 0, 0, 0)
    assert math.isnan(group.dataset_time(0)) and all(math.isnan(v) for v in group.minmax)
    with pytest.raises(ValueError, match="^Err_IncompatibleDataset$"):
        group.save()
    with pytest.raises(ValueError, match="^Err_IncompatibleDataset$"):
        group.reference_time = "2020-01-01T00:00:00"
    if which == "detached":
        # Values and metadata go through the group's adapter, which a detached group lacks.
        for use in (lambda: group.data(0), lambda: group.add_data(scalar_values([1.0])), lambda: group.metadata):
            with pytest.raises(ValueError, match="no usable MDAL group"):
                use()
    else:
        with pytest.raises(ValueError, match="^Invalid Dataset$"):
            group.add_data(scalar_values([1.0, 2.0, 3.0, 4.0]))
        with pytest.raises(ValueError, match="^Err_IncompatibleDataset$"):
            group.data(0)
        with pytest.raises(ValueError, match="^Err_InvalidData$"):
            group.add_metadata("k", "v")
        assert isinstance(group.metadata, np.ndarray)  # the placeholder: there is no group to ask


def test_group_outlives_every_other_reference_to_its_mesh():
    process = run_isolated("""
        import gc
        from group_fixtures import make_mesh, scalar_values
        group = make_mesh().add_group("g")
        group.add_data(scalar_values([1.0, 2.0, 3.0, 4.0]))
        group.mesh = None
        gc.collect()
        assert list(group.data(0)["U"]) == [1.0, 2.0, 3.0, 4.0]
        assert group.name == "g" and group.vertex_count == 4
        del group
        gc.collect()
        print("done")
    """)
    assert process.returncode == 0, process.stderr
    assert process.stdout.strip() == "done"
