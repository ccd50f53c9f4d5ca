"""Load options: decoding against the devpath program, encoding back byte for byte, edited fields."""

import fwtools
import pytest

from conftest import EXAMPLES

ENTRIES = ["boot-debian.efivar", "boot-sata.efivar"]


@pytest.mark.parametrize("name", ENTRIES)
def test_decode_matches_the_program_and_encodes_back(devpath, name):
    data = (EXAMPLES / name).read_bytes()
    expected, status = devpath("load-option", EXAMPLES / name)
    assert status == 0
    option = fwtools.LoadOption.decode(data)
    assert (option.description, option.attributes, option.variable_attributes) == (
        expected["description"], expected["attributes"], expected["variable_attributes"])
    assert option.paths == [path["text"] for path in expected["paths"]]
    assert option.optional_data.hex().upper() == expected["optional_data"]["hex"]
    assert option.encode() == data
    assert fwtools.LoadOption.decode(data[4:], efivarfs=False).variable_attributes is None
    with pytest.raises(fwtools.Error):
        fwtools.LoadOption.decode(data[4:], efivarfs=True)


def test_a_decoded_path_keeps_its_bytes_until_its_text_changes():
    lossy = bytes.fromhex("01020800AF1122337FFF0400")
    built = fwtools.LoadOption(description="x", paths=[lossy, "Pci(0x1F,0x2)"]).encode()
    with pytest.warns(fwtools.LossWarning, match="^path 1: "):
        option = fwtools.LoadOption.decode(built)
    assert option.paths == ["PcCard(0xAF)", "Pci(0x1F,0x2)"]
    assert option.encode() == built
    option.paths.reverse()
    assert option.encode() != built
    option.paths = ["PcCard(0xAF)", "Pci(0x1F,0x2)"]
    assert option.encode() == built


def test_edited_fields_encode():
    option = fwtools.LoadOption.decode((EXAMPLES / "boot-debian.efivar").read_bytes())
    option.description = "debian (old) \U0001F600"
    option.attributes &= ~1
    option.paths.append("Pci(0x1C,0x0)/\\EFI\\x.efi")
    option.optional_data = bytearray(b"\x01\x02")
    option.variable_attributes = None
    again = fwtools.LoadOption.decode(option.encode(), efivarfs=False)
    assert (again.description, again.attributes, again.paths[1], again.optional_data,
            again.variable_attributes) == ("debian (old) \U0001F600", 0, "Pci(0x1C,0x0)/\\EFI\\x.efi", b"\x01\x02", None)


def test_a_lone_surrogate_in_a_description_survives():
    built = fwtools.LoadOption(description="a\ud800b", paths=["Pci(0,0)"]).encode()
    assert fwtools.LoadOption.decode(built).description == "a\ud800b"


# Fields that cannot be encoded, and what each raises.
BAD_FIELDS = [
    ({"paths": []}, fwtools.Error, "at least one path"),
    ({"paths": ["Pci(("]}, fwtools.Error, "^path 1: "),
    ({"paths": [bytes.fromhex("7FFF0400AA")]}, fwtools.Error, "1 bytes follow the end-of-path node"),
    ({"paths": [b"\x01"]}, fwtools.Error, "^path 1: "),
    ({"paths": [12]}, TypeError, ""),
    ({"attributes": 1 << 32}, ValueError, "32-bit"),
    ({"attributes": -1}, ValueError, "32-bit"),
    ({"variable_attributes": "7"}, TypeError, "int"),
    ({"description": b"x"}, TypeError, "str"),
]


@pytest.mark.parametrize("fields,error,match", BAD_FIELDS)
def test_bad_fields_raise(fields, error, match):
    option = fwtools.LoadOption(paths=["Pci(0,0)"])
    for name, value in fields.items():
        setattr(option, name, value)
    with pytest.raises(error, match=match):
        option.encode()


def test_strict_encode_refuses_a_lossy_path():
    option = fwtools.LoadOption(paths=["Pci(0x1C,0x100)"])
    with pytest.raises(fwtools.LossError, match="^path 1: "):
        option.encode(strict=True)


def test_broken_option_raises_with_offset(devpath):
    data = (EXAMPLES / "efivars" / "Boot0002-8be4df61-93ca-11d2-aa0d-00e098032b8c").read_bytes()
    expected, _ = devpath("boot", EXAMPLES / "efivars")
    with pytest.raises(fwtools.Error) as raised:
        fwtools.LoadOption.decode(data, efivarfs=True)
    error = [entry["error"] for entry in expected["boot"] if entry["name"] == "Boot0002"][0]
    assert ("broken: " + str(raised.value), raised.value.position) == (error["message"], error["offset"])
