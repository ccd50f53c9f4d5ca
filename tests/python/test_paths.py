"""Whole paths and single nodes: the module against the devpath program, over the corpus, its errors and
warnings, every buffer type, and no leak over a loop."""

import gc
import sys
import threading
import tracemalloc
import warnings

import fwtools
import pytest

from conftest import corpus

CORPUS = corpus()
PCI_ROOT = bytes.fromhex("02010c00d041030a000000007fff0400")


def lines(tmp_path, texts):
    path = tmp_path / "lines.txt"
    path.write_text("\n".join(texts) + "\n", encoding="utf-8")
    return path


@pytest.fixture(scope="module")
def reference(devpath, tmp_path_factory):
    """The program's to-binary results for the corpus, then its to-text results for those bytes in each
    flag combination."""
    folder = tmp_path_factory.mktemp("corpus")
    binary, status = devpath("to-binary", "--lines", lines(folder, CORPUS))
    assert status == 0
    hexes = lines(folder, [each["path"]["hex"] for each in binary])
    texts = {flags: devpath("to-text", "--lines", *flags, hexes)[0]
             for flags in [(), ("--display-only",), ("--no-shortcuts",)]}
    return binary, texts


def test_corpus_matches_the_library(reference):
    binary, texts = reference
    assert len(binary) == len(CORPUS)
    for text, expected in zip(CORPUS, binary):
        data = fwtools.to_binary(text)
        assert data.hex().upper() == expected["path"]["hex"], text
        for flags, keywords in [((), {}), (("--display-only",), {"display_only": True}),
                                (("--no-shortcuts",), {"shortcuts": False})]:
            shown = texts[flags][expected["line"] - 1]
            assert fwtools.to_text(data, **keywords) == shown["path"]["text"], (text, flags)
        nodes = fwtools.nodes(data)
        assert [(n.type, n.sub_type, n.offset, n.length, n.text, n.end) for n in nodes] == [
            (n["type"], n["sub_type"], n["offset"], n["length"], n["text"], n.get("end"))
            for n in expected["path"]["nodes"]]
        assert b"".join(n.data for n in nodes) == data
        for each in nodes:
            if each.end is None:
                assert fwtools.parse_node(each.text) == each.data
                assert fwtools.node_text(each.data) == each.text
        assert [n.ends_instance for n in nodes[:-1]] == [n.end == "instance" for n in nodes[1:]]


# Bad text: the program's message and the position in the str (a character past the BMP counts once).
BAD_TEXTS = ["Pci(0x1C", "Pci(0x1C,0x0)x", "Nope(1)", "Pcii(0x1,0x0)", "Pci(0,0)//Pci(0,0)", "\U0001F600/Pci(0x1C",
             "Pci(0,0)\0"]


@pytest.mark.parametrize("text", BAD_TEXTS)
def test_text_errors_carry_message_and_position(devpath, tmp_path, text):
    expected, status = devpath("to-binary", "--lines", lines(tmp_path, [text]))
    assert status == 1
    with pytest.raises(fwtools.Error) as raised:
        fwtools.to_binary(text)
    assert isinstance(raised.value, ValueError)
    assert str(raised.value) == raised.value.message == expected[0]["error"]["message"]
    units = expected[0]["error"]["offset"]
    assert raised.value.position == len(text.encode("utf-16-le")[:2 * units].decode("utf-16-le", "replace"))


BAD_BYTES = ["0101", "01010600001C", "0101FF00001C7FFF0400", "01010300"]


@pytest.mark.parametrize("hex_text", BAD_BYTES)
def test_binary_errors_carry_message_and_offset(devpath, tmp_path, hex_text):
    expected, status = devpath("to-text", "--lines", lines(tmp_path, [hex_text]))
    assert status == 1
    for call in (fwtools.to_text, fwtools.nodes):
        with pytest.raises(fwtools.Error) as raised:
            call(bytes.fromhex(hex_text))
        assert (str(raised.value), raised.value.position) == (expected[0]["error"]["message"],
                                                              expected[0]["error"]["offset"])


# Inputs that convert with a loss, in each direction.
LOSSY = [("to-binary", "Pci(0x1C,0x100)"), ("to-binary", "Pci(zz,0)"), ("to-binary", "Pci(0x1C,0x0,0x3)"),
         ("to-binary", "HD(1,GPT,5C1C8A41-1B2E-4D4A-9C0E-4A2F7E1B3D55)"),
         ("to-text", "01020800AF1122337FFF0400"), ("to-text", "7FFF0400"),
         # Not a loss, but a note on the same list: the standard text is the bare path.
         ("to-binary", "Pci(0x1F,0x2)/File(\\EFI\\debian\\grubx64.efi)")]


@pytest.mark.parametrize("command,given", LOSSY)
def test_losses_warn_or_raise_when_strict(devpath, tmp_path, command, given):
    expected = devpath(command, "--lines", lines(tmp_path, [given]))[0][0]
    convert = fwtools.to_binary if command == "to-binary" else fwtools.to_text
    argument = given if command == "to-binary" else bytes.fromhex(given)
    with pytest.warns(fwtools.LossWarning) as caught:
        result = convert(argument)
    assert [str(w.message) for w in caught] == expected["warnings"]
    assert (result.hex().upper() if command == "to-binary" else result) == expected["path"][
        "hex" if command == "to-binary" else "text"]
    with pytest.raises(fwtools.LossError) as raised:
        convert(argument, strict=True)
    assert raised.value.warnings == expected["warnings"]
    with warnings.catch_warnings():
        warnings.simplefilter("error", fwtools.LossWarning)
        with pytest.raises(fwtools.LossWarning):
            convert(argument)


def test_lossless_and_trailing_bytes():
    lossy = bytes.fromhex("01020800AF1122337FFF0400")
    with pytest.warns(fwtools.LossWarning, match="printed in the generic form"):
        text = fwtools.to_text(lossy, lossless=True)
    assert fwtools.to_binary(text) == lossy
    with pytest.warns(fwtools.LossWarning, match="2 bytes after the end-of-path node"):
        assert fwtools.to_text(PCI_ROOT + b"\0\0") == "PciRoot(0x0)"


BUFFERS = [bytes, bytearray, memoryview, lambda data: memoryview(bytearray(data)),
           lambda data: memoryview(b"xx" + data + b"yy")[2:-2]]


@pytest.mark.parametrize("make", BUFFERS)
def test_every_buffer_type(make):
    assert fwtools.to_text(make(PCI_ROOT)) == "PciRoot(0x0)"
    assert [n.text for n in fwtools.nodes(make(PCI_ROOT))] == ["PciRoot(0x0)", None]
    assert fwtools.node_text(make(PCI_ROOT[:12])) == "PciRoot(0x0)"
    assert fwtools.LoadOption.decode(make(fwtools.LoadOption(paths=["PciRoot(0x0)"]).encode())).paths == [
        "PciRoot(0x0)"]


@pytest.mark.parametrize("bad", ["02010c00", 12, None, memoryview(b"abcd")[::2]])
def test_other_arguments_are_refused(bad):
    with pytest.raises((TypeError, BufferError, ValueError)):
        fwtools.to_text(bad)
    with pytest.raises(TypeError):
        fwtools.to_binary(PCI_ROOT)


@pytest.mark.parametrize("size", [0, 3, 65536])
def test_node_text_needs_a_node_sized_buffer(size):
    with pytest.raises(fwtools.Error, match=f"not {size}$"):
        fwtools.node_text(bytes(size))


def test_parse_node_takes_one_node():
    assert fwtools.parse_node("Pci(0x1C,0x0)") == bytes.fromhex("0101060000 1C".replace(" ", ""))
    with pytest.raises(fwtools.Error, match="2 nodes, not one"):
        fwtools.parse_node("Pci(0,0)/Pci(0,0)")


def test_threads_convert_large_and_small_inputs_at_once():
    """Large inputs convert without the GIL while other threads convert small ones with it."""
    text = "/".join(["Pci(0x1C,0x0)", "Ctrl(0x1)", "BMC(0x1,0xCA2)"] * 2000)
    data = fwtools.to_binary(text)
    results = []

    def convert(large):
        for _ in range(10):
            results.append(fwtools.to_text(bytearray(data)) == text if large else
                           fwtools.to_text(fwtools.to_binary("Pci(0x1C,0x0)")) == "Pci(0x1C,0x0)")

    threads = [threading.Thread(target=convert, args=(index % 2 == 0,)) for index in range(6)]
    for each in threads:
        each.start()
    for each in threads:
        each.join()
    assert results == [True] * 60


def test_no_reference_or_memory_leaks_over_a_loop():
    data = bytearray(fwtools.to_binary("Pci(0x1C,0x0)/Ctrl(0x1)"))
    text = "Pci(0x1C,0x100)"

    def work():
        fwtools.to_text(data)
        fwtools.nodes(data)
        fwtools.node_text(data[:6])
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            fwtools.to_binary(text)
        for call in (lambda: fwtools.to_binary("Pci(("), lambda: fwtools.to_binary(text, strict=True)):
            try:
                call()
            except fwtools.Error:
                pass
        fwtools.LoadOption.decode(fwtools.LoadOption(description="x", paths=["Pci(0,0)"]).encode()).encode()

    for _ in range(200):
        work()
    gc.collect()
    before = (sys.getrefcount(data), sys.getrefcount(text))
    tracemalloc.start()
    start = tracemalloc.take_snapshot()
    for _ in range(2000):
        work()
    gc.collect()
    grown = sum(s.size_diff for s in tracemalloc.take_snapshot().compare_to(start, "filename"))
    tracemalloc.stop()
    assert (sys.getrefcount(data), sys.getrefcount(text)) == before
    assert grown < 64 * 1024
