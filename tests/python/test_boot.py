"""boot_entries against devpath boot --json, on the examples and on directories with problems."""

import os

import fwtools
import pytest

from conftest import EXAMPLES

GUID = "8be4df61-93ca-11d2-aa0d-00e098032b8c"


def entry_shape(entry):
    option = entry.option
    return {"name": entry.name, "number": entry.number, "order_position": entry.order_position,
            "option": None if option is None else (option.description, option.attributes, option.paths),
            "error": None if entry.error is None else {"message": str(entry.error), "offset": entry.error.position}}


def program_entry_shape(entry):
    option = entry["option"]
    # The parts of a broken entry that decode are the program's alone.
    entry = {key: value for key, value in entry.items() if key != "partial"}
    return {**entry, "option": None if option is None else (
        option["description"], option["attributes"], [path["text"] for path in option["paths"]])}


def console_shape(console):
    if console is None:
        return None
    error = console.error
    return (console.path, None if error is None else {"message": str(error), "offset": error.position})


def program_console_shape(console):
    return None if console is None else (console["path"] and console["path"]["text"], console["error"])


def assert_same(listing, expected):
    for key in ["boot_current", "boot_next", "timeout", "boot_order", "problems"]:
        assert getattr(listing, key) == expected[key], key
    for key in ["driver_order", "sysprep_order"]:
        assert getattr(listing, key) == expected.get(key), key
    for key in ["boot", "driver", "sysprep", "platform_recovery"]:
        assert [entry_shape(e) for e in getattr(listing, key)] == [program_entry_shape(e) for e in expected[key]]
    assert {k: console_shape(v) for k, v in listing.consoles.items()} == {
        k: program_console_shape(v) for k, v in expected["consoles"].items()}


def variable(folder, name, data):
    (folder / f"{name}-{GUID}").write_bytes(data)


def problems(folder):
    """A store with one problem of each kind the listing reports in place."""
    variable(folder, "BootCurrent", b"\x07\0\0\0\x01\0\0\0")
    variable(folder, "Timeout", b"\x07\0")
    variable(folder, "BootOrder", b"\x07\0\0\0\x01\0\x01\0\x05\0\x01")
    variable(folder, "DriverOrder", b"\x07\0\0\0\x02\0\x02\0")
    os.mkfifo(folder / f"Boot0001-{GUID}")
    variable(folder, "Driver0002", b"\x07\0\0\0\x01\0\0\0\x04\0x\0\0\0\x7f\xff\x04\0")
    variable(folder, "SysPrep0003", b"\x07\0\0\0\x01")
    variable(folder, "PlatformRecovery0000", bytes(12))
    variable(folder, "ConIn", bytes.fromhex("07000000" "0101060000007FFF0400"))
    variable(folder, "ErrOut", bytes.fromhex("07000000" "010106"))
    (folder / f"ConOut-{GUID.upper()}").write_bytes(b"")
    variable(folder, "ConOut", b"")


STORES = {"examples": None, "problems": problems, "empty": lambda folder: None}


@pytest.mark.parametrize("store", STORES)
def test_listing_matches_the_program(devpath, tmp_path, store):
    folder = EXAMPLES / "efivars" if STORES[store] is None else tmp_path
    if STORES[store]:
        STORES[store](folder)
    expected, _ = devpath("boot", folder)
    listing = fwtools.boot_entries(folder)
    assert listing.directory == str(folder)
    assert_same(listing, expected)


def test_console_nodes_and_bytes():
    listing = fwtools.boot_entries(str(EXAMPLES / "efivars"))
    console = listing.consoles["ConOut"]
    assert console.data == (EXAMPLES / "conout.efivar").read_bytes()[4:]
    assert fwtools.to_text(console.data) == console.path
    assert [node.offset for node in console.nodes][0] == 0


def test_an_unreadable_directory_raises(tmp_path):
    with pytest.raises(fwtools.Error, match="cannot read the directory"):
        fwtools.boot_entries(tmp_path / "missing")
