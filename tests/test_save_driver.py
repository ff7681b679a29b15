"""PyMesh.save with a `DRIVER:"path"` text: the named driver writes the file."""

import pytest

import zorvane

TRIANGLE_2DM = "MESH2D\nND 1 0 0 0\nND 2 1 0 0\nND 3 0 1 0\nE3T 1 1 2 3 1\n"


@pytest.fixture
def triangle(tmp_path):
    path = tmp_path / "triangle.2dm"
    path.write_text(TRIANGLE_2DM)
    return zorvane.PyMesh(str(path))


def test_the_named_driver_writes_the_file(tmp_path, triangle):
    target = tmp_path / "out.ply"
    triangle.save('PLY:"%s"' % target)
    assert target.read_bytes().startswith(b"ply\n")
    reread = zorvane.PyMesh(str(target))
    assert (reread.driver_name, reread.vertex_count, reread.face_count) == ("PLY", 3, 1)
    # The mesh keeps its own driver; its path follows the text, as before.
    assert triangle.driver_name == "2DM"
    assert triangle.uri == '2DM:"%s"' % target


def test_a_text_without_a_driver_keeps_the_mesh_driver(tmp_path, triangle, monkeypatch):
    monkeypatch.chdir(tmp_path)
    triangle.save(':"copy.2dm"')
    assert (tmp_path / "copy.2dm").read_text().startswith("MESH2D")


def test_an_unknown_driver_is_refused_and_writes_nothing(tmp_path, triangle):
    target = tmp_path / "out.nope"
    with pytest.raises(ValueError, match="^Err_MissingDriver$") as error:
        triangle.save('Nope:"%s"' % target)
    assert error.value.__notes__ == ['No driver with name: Nope (uri Nope:"%s")' % target]
    assert not target.exists()
