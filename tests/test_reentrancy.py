"""Python code that runs in the middle of a member (a codec, __index__, __len__, a subclass's
property) may close the very mesh the member works on. The member must notice: it raises or does
nothing, and never writes through the freed mesh. Each case churns new meshes after the close, so
that a write through freed memory would land in one of them (and fail under AddressSanitizer);
each runs in its own interpreter."""

import pytest

from group_fixtures import run_isolated

PRELUDE = """
import codecs
import numpy as np
import zorvane
from group_fixtures import make_mesh, scalar_values, level_counts, level_values

victims = []

def close_and_churn(mesh):
    mesh.__exit__(None, None, None)
    for i in range(10):
        victim = make_mesh()
        victims.append((victim, victim.add_group("victim%d" % i)))

def untouched_victims():
    return all(b"key" not in victim.metadata and group.dataset_count == 0 for victim, group in victims)

def closing_codec(mesh):
    def encode(text, errors="strict"):
        close_and_churn(mesh)
        return text.encode("utf-8"), len(text)
    def decode(data, errors="strict"):
        return bytes(data).decode("utf-8"), len(data)
    codecs.register(lambda name: codecs.CodecInfo(encode, decode, name="closer") if name == "closer" else None)
"""

CASES = {
    "codec of PyMesh.add_metadata": """
mesh = make_mesh()
closing_codec(mesh)
assert mesh.add_metadata("key", "value", "closer") is None
assert mesh.metadata is None and untouched_victims()
""",
    "codec of DatasetGroup.add_metadata": """
mesh = make_mesh()
group = mesh.add_group("g")
closing_codec(mesh)
try:
    group.add_metadata("key", "value", "closer")
except ValueError as error:
    assert "no usable MDAL group" in str(error)
else:
    raise AssertionError("wrote through a closed mesh")
assert untouched_victims()
""",
    "driver name read by save": """
mesh = make_mesh()
class ClosingDriver(zorvane.Driver):
    @property
    def name(self):
        close_and_churn(mesh)
        return "PLY"
import tempfile, os
target = os.path.join(tempfile.mkdtemp(), "m.ply")
try:
    mesh.save(target, ClosingDriver("PLY"))
except ValueError as error:
    assert str(error) == "Err_IncompatibleMesh"
else:
    raise AssertionError("saved a closed mesh")
assert not os.path.exists(target)
""",
    "uri set by save": """
class ClosingMesh(zorvane.PyMesh):
    @property
    def uri(self):
        return "x"
    @uri.setter
    def uri(self, value):
        close_and_churn(self)
mesh = ClosingMesh()
mesh.vertices = make_mesh().vertices
import tempfile, os
try:
    mesh.save(os.path.join(tempfile.mkdtemp(), "m.ply"))
except ValueError as error:
    assert str(error) == "Err_IncompatibleMesh"
else:
    raise AssertionError("saved a closed mesh")
""",
    "length taken by add_data": """
mesh = make_mesh()
group = mesh.add_group("g")
class ClosingArray(np.ndarray):
    def __len__(self):
        close_and_churn(mesh)
        return 4
try:
    group.add_data(scalar_values([1.0, 2.0, 3.0, 4.0]).view(ClosingArray), 1.0)
except ValueError as error:
    assert "no usable MDAL group" in str(error)
else:
    raise AssertionError("added data to a closed mesh")
assert untouched_victims()
""",
    "index converted by volumetric": """
mesh = make_mesh()
group = mesh.add_group("v", location=zorvane.DataOnVolumes)
group.add_volumetric(scalar_values([1.0, 2.0, 3.0, 4.0]), level_counts([2, 2]),
                     level_values([0.0, 1.0, 2.0, 0.0, 1.0, 2.0]))
calls = []
class ClosingIndex:
    def __index__(self):
        calls.append(1)
        if len(calls) == 2:
            close_and_churn(mesh)
        return 0
    __int__ = __index__
try:
    group.volumetric(ClosingIndex())
except ValueError as error:
    assert "no usable MDAL group" in str(error)
else:
    raise AssertionError("read a closed mesh")
""",
    "index converted by PyMesh.group": """
mesh = make_mesh()
mesh.add_group("g")
class ClosingIndex:
    def __index__(self):
        close_and_churn(mesh)
        return 0
    __int__ = __index__
assert mesh.group(ClosingIndex()) is None
""",
}


@pytest.mark.parametrize("case", list(CASES.values()), ids=list(CASES))
def test_a_mesh_closed_by_python_code_inside_a_member_is_never_used(case):
    process = run_isolated(PRELUDE + case + "\nprint('survived')\n")
    assert process.returncode == 0, process.stderr
    assert process.stdout.strip().endswith("survived"), process.stdout + process.stderr
