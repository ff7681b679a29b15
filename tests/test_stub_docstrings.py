"""The type stubs and the docstrings describe the same members: every class, method and property of
libzorvanepython.pyi has a docstring at run time, and a docstring that opens with a signature line
names the stub's parameters in the stub's order. (`make test` checks the stub's types with stubtest.)"""

import ast
import pathlib
import re

import pytest

from zorvane import libzorvanepython

STUB = pathlib.Path(__file__).resolve().parents[1] / "zorvane" / "libzorvanepython.pyi"
# Members whose help the interpreter supplies (construction, comparison, the missing hash).
INHERITED = {"__new__", "__eq__", "__ne__", "__hash__"}


def _stub_tree():
    return ast.parse(STUB.read_text())


def _stub_members():
    """(class name or None, member name, stub function node or None) for every documented name."""
    for node in _stub_tree().body:
        if isinstance(node, ast.FunctionDef):
            yield None, node.name, node
        elif isinstance(node, ast.ClassDef) and not any(
            isinstance(base, ast.Attribute) and base.attr == "IntEnum" for base in node.bases
        ):
            yield node.name, None, None
            seen = set()
            for item in node.body:
                if isinstance(item, ast.FunctionDef) and item.name not in INHERITED and item.name not in seen:
                    seen.add(item.name)
                    is_property = any(isinstance(d, ast.Name) and d.id == "property" for d in item.decorator_list)
                    yield node.name, item.name, None if is_property else item


def _runtime(class_name, member):
    owner = getattr(libzorvanepython, class_name) if class_name else libzorvanepython
    return getattr(owner, member) if member else owner


MEMBERS = list(_stub_members())


@pytest.mark.parametrize(
    "class_name, member, node", MEMBERS, ids=["%s.%s" % (c, m) if c else str(c or m) for c, m, _ in MEMBERS]
)
def test_every_stub_member_has_a_docstring(class_name, member, node):
    doc = _runtime(class_name, member or (None if class_name else node.name)).__doc__
    assert doc and doc.strip(), "%s.%s has no docstring" % (class_name, member)


def _stub_parameters(node):
    arguments = node.args
    names = [a.arg for a in arguments.posonlyargs + arguments.args]
    return names[1:] if names and names[0] in ("self", "cls") else names


def _docstring_parameters(signature):
    names = []
    signature = re.sub(r"\([^()]*\)", "", signature)  # Union(int, str) is one annotation
    for piece in filter(None, (p.strip() for p in signature.split(","))):
        if piece.startswith("*"):
            continue
        names.append(re.findall(r"\w+", piece.split(":")[0].split("=")[0])[-1])
    return names[1:] if names and names[0] == "self" else names


@pytest.mark.parametrize(
    "class_name, member, node",
    [m for m in MEMBERS if m[2] is not None and m[0]],
    ids=lambda value: value if isinstance(value, str) else "",
)
def test_signature_lines_name_the_stub_parameters(class_name, member, node):
    first_line = _runtime(class_name, member).__doc__.split("\n", 1)[0]
    match = re.match(r"^(?:\w+\.)?%s\((.*)\)(?:\s*->.*)?$" % re.escape(member), first_line)
    if match is None:
        pytest.skip("the docstring of %s.%s opens with no signature" % (class_name, member))
    # The stub's keyword-only parameters are add_group's documented keywords, gathered under **kwargs.
    assert _docstring_parameters(match.group(1)) == _stub_parameters(node)
