"""boot_entries against devpath boot --json, on the examples and on directories with problems."""

import os

import fwtools
import pytest

from conftest import EXAMPLES

GUID = "8be4df61-93ca-11d2-aa0d-00e098032b8c"


def partial_shape(partial):
    return None if partial is None else (
        partial.description, partial.attributes, partial.variable_attributes, partial.paths, partial.broken_path,
        None if partial.broken_path_data is None else partial.broken_path_data.hex().upper(),
        partial.optional_data_length, partial.breaks_at)


def program_partial_shape(partial):
    broken = partial and partial["broken_path"]
    return None if partial is None else (
        partial["description"], partial["attributes"], partial["variable_attributes"],
        [path["text"] for path in partial["paths"]], broken and broken["text"], broken and broken["hex"],
        partial["optional_data_length"], partial["breaks_at"])


def entry_shape(entry):
    option = entry.option
    return {"name": entry.name, "number": entry.number, "order_position": entry.order_position,
            "option": None if option is None else (option.description, option.attributes, option.paths),
            "error": None if entry.error is None else {"message": str(entry.error), "offset": entry.error.position},
            "partial": partial_shape(entry.partial)}


def program_entry_shape(entry):
    option = entry["option"]
    return {**entry, "option": None if option is None else (
        option["description"], option["attributes"], [path["text"] for path in option["paths"]]),
        "partial": program_partial_shape(entry["partial"])}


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


# Net: Pci(0x1C,0x0) whole, then a path whose Pci(0x2,0x0) is followed by a node longer than the list
# (at byte 34 of the variable), then two bytes of optional data.
BROKEN_NET = bytes.fromhex("07000000" "01000000" "1400" "4E0065007400" "0000"
                           "01010600001C" "7FFF0400" "010106000002" "0101FF00" "AABB")


def broken_entry(folder):
    variable(folder, "BootOrder", b"\x07\0\0\0\x01\0\x02\0")
    variable(folder, "Boot0001", fwtools.LoadOption(description="ok", paths=["Pci(0,0)"],
                                                    variable_attributes=7).encode())
    variable(folder, "Boot0002", BROKEN_NET)


STORES = {"examples": None, "problems": problems, "empty": lambda folder: None, "broken": broken_entry}


@pytest.mark.parametrize("store", STORES)
def test_listing_matches_the_program(devpath, tmp_path, store):
    folder = EXAMPLES / "efivars" if STORES[store] is None else tmp_path
    if STORES[store]:
        STORES[store](folder)
    expected, _ = devpath("boot", folder)
    listing = fwtools.boot_entries(folder)
    assert listing.directory == str(folder)
    assert_same(listing, expected)


def test_a_broken_entry_holds_what_decodes_before_its_break(tmp_path):
    broken_entry(tmp_path)
    good, broken = fwtools.boot_entries(tmp_path).boot
    assert (good.partial, broken.option) == (None, None)
    assert partial_shape(broken.partial) == (
        "Net", 1, 7, ["Pci(0x1C,0x0)"], "Pci(0x2,0x0)", "010106000002", 2, broken.error.position)
    assert broken.error.position == 34
    assert partial_shape(fwtools.LoadOption.decode_partly(BROKEN_NET, efivarfs=True)) == partial_shape(broken.partial)
    assert fwtools.LoadOption.decode_partly(BROKEN_NET[4:], efivarfs=False).variable_attributes is None
    assert fwtools.LoadOption.decode_partly((EXAMPLES / "boot-debian.efivar").read_bytes()) is None


def test_console_nodes_and_bytes():
    listing = fwtools.boot_entries(str(EXAMPLES / "efivars"))
    console = listing.consoles["ConOut"]
    assert console.data == (EXAMPLES / "conout.efivar").read_bytes()[4:]
    assert fwtools.to_text(console.data) == console.path
    assert [node.offset for node in console.nodes][0] == 0


def test_an_unreadable_directory_raises(tmp_path):
    with pytest.raises(fwtools.Error, match="cannot read the directory"):
        fwtools.boot_entries(tmp_path / "missing")
