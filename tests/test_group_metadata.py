"""Group metadata: raw bytes read, text written in the caller's codec."""

import collections

import pytest

from group_fixtures import square  # noqa: F401


@pytest.fixture
def group(square):
    return square.add_group("depth")


def test_new_group_carries_its_name(group):
    assert group.metadata == {b"name": b"depth"}


def test_add_metadata_in_utf8(group):
    group.add_metadata("unité", "mètre²")
    assert group.metadata[b"unit\xc3\xa9"] == "mètre²".encode("utf-8")
    assert group.get_metadata("unité") == "mètre²"
    assert group.get_metadata(key="unité", encoding="utf-8") == "mètre²"


def test_add_metadata_in_latin1(group):
    group.add_metadata("unité", "mètre", "latin-1")
    assert group.metadata[b"unit\xe9"] == b"m\xe8tre"
    assert group.get_metadata("unité", encoding="latin-1") == "mètre"
    # The same key in UTF-8 is another key.
    assert group.get_metadata("unité") is None


def test_value_not_valid_in_the_reading_codec(group):
    group.add_metadata("k", "é", encoding="latin-1")
    with pytest.raises(UnicodeDecodeError):
        group.get_metadata("k")


def test_missing_and_empty_values(group):
    assert group.get_metadata("absent") is None
    group.add_metadata("empty", "")
    assert group.get_metadata("empty") == b""


def test_assigning_a_dict_adds_and_replaces_without_removing(group):
    group.add_metadata("a", "0")
    group.metadata = {"a": "1", "b": "2"}
    assert group.metadata == {b"name": b"depth", b"a": b"1", b"b": b"2"}
    group.metadata = None
    group.metadata = {}
    assert len(group.metadata) == 3


def test_renaming_through_metadata(group):
    group.metadata = {"name": "height"}
    assert group.name == "height"


def test_dict_subclass_is_refused(group):
    with pytest.raises(TypeError, match=r"^Expected dict, got (collections\.)?OrderedDict$"):
        group.metadata = collections.OrderedDict(a="1")


@pytest.mark.parametrize(
    "entries", [{"a": "1", "b": 2}, {"a": "1", 3: "x"}, {"a": "1", "b": "\udcff"}, {"a": "1", "b": "bad\0value"}]
)
def test_an_entry_that_cannot_be_written_writes_nothing(group, entries):
    with pytest.raises((TypeError, UnicodeEncodeError, LookupError, ValueError)):
        group.metadata = entries
    assert group.metadata == {b"name": b"depth"}


def test_text_the_codec_cannot_encode(group):
    with pytest.raises(LookupError):
        group.add_metadata("k", "€", "latin-1")
    assert group.get_metadata("k") is None


@pytest.mark.parametrize(
    "call, name",
    [
        (lambda g: g.get_metadata(5), "key"),
        (lambda g: g.get_metadata("k", b"utf-8"), "encoding"),
        (lambda g: g.add_metadata("k", 5), "value"),
        (lambda g: g.add_metadata(b"k", "v"), "key"),
        (lambda g: g.add_metadata("k", "v", 8), "encoding"),
    ],
)
def test_argument_types(group, call, name):
    with pytest.raises(TypeError, match="^Argument '%s' has incorrect type \\(expected str, got " % name):
        call(group)


def test_none_arguments(group):
    with pytest.raises(AttributeError):
        group.get_metadata(None)
    with pytest.raises(TypeError):
        group.add_metadata("k", "v", None)
    with pytest.raises(TypeError):
        group.add_metadata(None, "v")
    assert group.metadata == {b"name": b"depth"}


def test_unknown_codec(group):
    with pytest.raises(LookupError):
        group.get_metadata("k", "no-such-codec")


def test_docstrings():
    from zorvane import DatasetGroup

    assert DatasetGroup.get_metadata.__doc__ == (
        "DatasetGroup.get_metadata(self, unicode key: str, unicode encoding: str = u'UTF-8')"
    )
    assert DatasetGroup.add_metadata.__doc__ == (
        "DatasetGroup.add_metadata(self, unicode key: str, unicode value: str, unicode encoding: str = u'utf-8')"
    )
