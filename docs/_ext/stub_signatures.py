"""Sphinx extension: the signatures of zorvane.libzorvanepython's classes and functions, taken
from its type stub (libzorvanepython.pyi), since a C extension's members carry none that
Python can introspect."""

import ast

MODULE = "zorvane.libzorvanepython"


def _signature(function):
    arguments = function.args
    positional = arguments.posonlyargs + arguments.args
    if positional and positional[0].arg in ("self", "cls"):
        if arguments.posonlyargs:
            arguments.posonlyargs = arguments.posonlyargs[1:]
        else:
            arguments.args = arguments.args[1:]
    returns = ast.unparse(function.returns) if function.returns is not None else None
    return "(%s)" % ast.unparse(arguments), returns


def _expand_aliases(tree):
    """The stub's private aliases (_Array = npt.NDArray[Any]) replaced by what they stand for, so the
    pages show types a reader can look up."""
    aliases = {
        node.targets[0].id: node.value
        for node in tree.body
        if isinstance(node, ast.Assign) and isinstance(node.targets[0], ast.Name) and node.targets[0].id.startswith("_")
    }

    class Expand(ast.NodeTransformer):
        def visit_Name(self, node):
            return aliases.get(node.id, node)

    return Expand().visit(tree)


def read_stub(path):
    """{dotted name: (arguments, return annotation)} of every function and method of the stub."""
    signatures = {}
    tree = _expand_aliases(ast.parse(open(path, encoding="utf-8").read()))
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            signatures["%s.%s" % (MODULE, node.name)] = _signature(node)
        elif isinstance(node, ast.ClassDef):
            for item in node.body:
                if isinstance(item, ast.FunctionDef) and not item.decorator_list:
                    key = (
                        "%s.%s" % (MODULE, node.name)
                        if item.name == "__new__"
                        else "%s.%s.%s" % (MODULE, node.name, item.name)
                    )
                    arguments, returns = _signature(item)
                    signatures[key] = (arguments, None if item.name == "__new__" else returns)
    return signatures


def _aliases(signatures):
    # The package re-exports the module's names: zorvane.PyMesh is zorvane.libzorvanepython.PyMesh.
    return {**signatures, **{"zorvane" + key[len(MODULE) :]: value for key, value in signatures.items()}}


def setup(app):
    app.add_config_value("stub_file", "", "env")
    state = {}

    def process_signature(app, what, name, obj, options, signature, return_annotation):
        if "signatures" not in state:
            state["signatures"] = _aliases(read_stub(app.config.stub_file))
        return state["signatures"].get(name, (signature, return_annotation))

    app.connect("autodoc-process-signature", process_signature)
    return {"parallel_read_safe": True, "parallel_write_safe": True}
