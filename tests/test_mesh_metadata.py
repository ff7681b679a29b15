"""Mesh metadata: bytes on the way out, text encoded with a named codec on the way in."""

from collections import OrderedDict

import pytest

from zorvane.libzorvanepython import PyMesh


def test_docstrings():
    assert (
        PyMesh.get_metadata.__doc__ == "PyMesh.get_metadata(self, unicode key: str, unicode encoding: str = u'UTF-8')"
    )
    assert PyMesh.add_metadata.__doc__ == (
        "PyMesh.add_metadata(self, unicode key: str, unicode value: str, unicode encoding: str = u'utf-8')"
    )


def test_mesh_without_metadata():
    mesh = PyMesh()
    assert mesh.metadata == {}
    assert mesh.get_metadata("anything") is None


def test_loaded_metadata_is_bytes(square_ply):
    metadata = PyMesh(square_ply).metadata
    assert metadata[b"author"] == b" zorvane"
    assert all(type(k) is bytes and type(v) is bytes for k, v in metadata.items())


def test_assigning_a_dict_adds_its_pairs():
    mesh = PyMesh()
    mesh.metadata = {"k": "v", "other": "x"}
    mesh.metadata = {"a": "1"}
    assert mesh.metadata == {b"k": b"v", b"other": b"x", b"a": b"1"}
    assert mesh.get_metadata("k") == "v"
    mesh.metadata = {}
    mesh.metadata = None
    assert len(mesh.metadata) == 3


def test_each_read_builds_a_new_dict():
    mesh = PyMesh()
    mesh.metadata["k"] = "v"
    assert mesh.metadata == {}


def test_empty_value_gives_empty_bytes():
    mesh = PyMesh()
    mesh.add_metadata("k", "")
    assert mesh.get_metadata("k") == b""


def test_non_ascii_text_round_trips_as_utf8():
    mesh = PyMesh()
    mesh.add_metadata("ville", "Zürich — 東京")
    assert mesh.metadata[b"ville"] == "Zürich — 東京".encode("utf-8")
    assert mesh.get_metadata("ville") == "Zürich — 東京"


def test_a_named_codec_encodes_and_decodes():
    mesh = PyMesh()
    mesh.add_metadata("clé", "été", "latin-1")
    assert mesh.metadata == {"clé".encode("latin-1"): "été".encode("latin-1")}
    assert mesh.get_metadata("clé", encoding="latin-1") == "été"
    assert mesh.get_metadata("clé") is None  # the UTF-8 bytes of the key differ
    mesh.add_metadata("plain", "été", "latin-1")
    with pytest.raises(UnicodeDecodeError):
        mesh.get_metadata(key="plain", encoding="utf-8")
    with pytest.raises(UnicodeEncodeError):
        mesh.get_metadata(key="clé", encoding="ascii")


@pytest.mark.parametrize(
    "value, type_name", [(OrderedDict(a="1"), "collections.OrderedDict"), ([("a", "1")], "list"), ("a", "str")]
)
def test_assigning_anything_but_a_dict(value, type_name):
    with pytest.raises(TypeError) as raised:
        PyMesh().metadata = value
    assert str(raised.value) == "Expected dict, got %s" % type_name


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda m: m.get_metadata(5), "Argument 'key' has incorrect type (expected str, got int)"),
        (lambda m: m.get_metadata("k", b"utf-8"), "Argument 'encoding' has incorrect type (expected str, got bytes)"),
        (lambda m: m.add_metadata("k", 1), "Argument 'value' has incorrect type (expected str, got int)"),
        (lambda m: m.add_metadata("k"), "add_metadata() takes at least 2 positional arguments (1 given)"),
        (lambda m: m.get_metadata(), "get_metadata() takes at least 1 positional argument (0 given)"),
        (
            lambda m: m.add_metadata("k", "v", "utf-8", 4),
            "add_metadata() takes at most 3 positional arguments (4 given)",
        ),
        (lambda m: m.get_metadata("k", codec="x"), "get_metadata() got an unexpected keyword argument 'codec'"),
    ],
)
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as raised:
        call(PyMesh())
    assert str(raised.value) == message


def test_arguments_by_keyword():
    mesh = PyMesh()
    mesh.add_metadata(value="v", key="k", encoding="utf-8")
    assert mesh.get_metadata(encoding="utf-8", key="k") == "v"


@pytest.mark.parametrize(
    "entries, error",
    [
        ({"k": 1}, TypeError),
        ({1: "v"}, TypeError),
        ({"k": "\udcff"}, (UnicodeEncodeError, LookupError)),
        ({"k": "a\0b"}, ValueError),
    ],
)
def test_entries_that_cannot_be_written_reach_nothing(entries, error):
    mesh = PyMesh()
    with pytest.raises(error):
        mesh.metadata = {"first": "ok", **entries}  # the good entry is not written either
    assert mesh.metadata == {}


def test_add_metadata_failures():
    mesh = PyMesh()
    with pytest.raises(TypeError):
        mesh.add_metadata(None, "v")
    with pytest.raises(TypeError):
        mesh.add_metadata("k", "v", None)
    with pytest.raises(LookupError):
        mesh.add_metadata("k", "v", "no-such-codec")
    with pytest.raises((UnicodeEncodeError, LookupError)):
        mesh.add_metadata("k", "東京", "ascii")
    assert mesh.metadata == {}


def test_get_metadata_with_a_none_key():
    with pytest.raises(AttributeError):
        PyMesh().get_metadata(None)


def test_released_mesh_writes_nothing(square_ply):
    mesh = PyMesh(square_ply)
    mesh.__exit__(None, None, None)
    assert mesh.add_metadata("k", "v") is None
    assert mesh.metadata is None
