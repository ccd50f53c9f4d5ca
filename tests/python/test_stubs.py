"""The stubs fwtools.pyi name what the module has: every function and class, and each class's members."""

import ast

import fwtools

from conftest import SOURCE

STUBS = ast.parse((SOURCE / "python" / "fwtools.pyi").read_text(encoding="utf-8"))


def public(names):
    return {name for name in names if not name.startswith("_")}


def stubbed(body):
    names = {node.name for node in body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    return names | {node.target.id for node in body if isinstance(node, ast.AnnAssign)}


def test_stubs_name_every_function_and_class():
    assert public(stubbed(STUBS.body)) == public(dir(fwtools))


def test_stubs_name_every_member_of_each_class():
    for node in STUBS.body:
        kind = getattr(fwtools, node.name, None) if isinstance(node, ast.ClassDef) else None
        # An exception's members are set on each instance it raises, not on the class.
        if kind is not None and not issubclass(kind, BaseException):
            assert public(stubbed(node.body)) == public(dir(kind)), node.name
