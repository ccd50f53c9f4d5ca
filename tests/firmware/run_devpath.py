#!/usr/bin/env python3
"""Runs devpath.efi and devpath-protocols.efi inside U-Boot under QEMU and checks their texts on the host.

Each scenario boots U-Boot once with a device configuration (virtio, AHCI, NVMe
and USB disks with GPT and MBR, a USB keyboard, a network card), starts
devpath.efi with `bootefi` (its load options are the command) or through the
boot manager, and reads the console back. Every path the application printed
comes with its bytes in hex and its text in the four flag combinations; each
text must equal, byte for byte, what `devpath to-text` prints on the host for
the same bytes with the same flags. A `text` command's bytes must equal
`devpath to-binary` of its text. Where U-Boot's own to-text protocol prints
otherwise, the differing nodes are listed (U-Boot's choices, not failures).

Exit status: 0 every scenario passed, 1 a scenario failed, 77 skipped.
"""

from __future__ import annotations

import argparse
import concurrent.futures
import dataclasses
import os
import re
import struct
import subprocess
import sys
import threading
import time
import uuid
import zlib
from pathlib import Path

# The sibling script is imported from the source tree, which gets no bytecode cache.
sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
import run_uboot as uboot  # noqa: E402  (the sibling script: console, tools, disk image)

SECTOR = 512
IMAGE_ADDRESS = 0x3000000
OPTION_ADDRESS = 0x2000000
# A scenario's QEMU is killed after this, whatever it is doing; each command also has its own timeout.
SCENARIO_TIMEOUT = 120.0

# (display-only, allow shortcuts) -> the host tool's options for the same text.
FLAG_OPTIONS = {
    (0, 1): [],
    (1, 1): ["--display-only"],
    (0, 0): ["--no-shortcuts"],
    (1, 0): ["--display-only", "--no-shortcuts"],
}

# Texts for `devpath.efi text`: the families U-Boot's devices do not show.
TEXTS = [
    "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,9A2F1C3E-5B7D-4E8F-A1B2-C3D4E5F60718,0x800,"
    "0x100000)/\\EFI\\BOOT\\BOOTX64.EFI",
    "PciRoot(0x0)/Pci(0x2,0x0)/MAC(525400123456,0x1)/IPv4(192.168.0.2,TCP,Static,192.168.0.1,192.168.0.254,"
    "255.255.255.0)",
    "PciRoot(0x0)/Pci(0x1D,0x0)/USB(0x1,0x0)/USB(0x2,0x0)/UsbClass(0x46F4,0x1,0x3,0x1,0x1)",
    "PciRoot(0x0)/Pci(0x3,0x0)/NVMe(0x1,00-11-22-33-44-55-66-77)/CDROM(0x0,0x1A,0x2C0)",
    "Acpi(PNP0A03,0x0)/Pci(0x1,0x0),Acpi(PNP0A03,0x1)/Pci(0x2,0x1)",
    "VenHw(E61D73B9-A384-4ACC-AEAB-82E828F3628B)/Uart(115200,8,N,1)/VenPcAnsi()",
    "PciRoot(0x0)/Pci(0x4,0x0)/Scsi(0x1,0x2)/Path(0x3,0x99,0102AB)",
    "BBS(HD,boot disk,0x0)",
]

# The file-path list of Boot0002.
BOOT0002_PATHS = [TEXTS[0], "PciRoot(0x0)/Pci(0x2,0x0)/MAC(525400123456,0x1)/IPv4(0.0.0.0)"]

GPT_DISK_GUID = uuid.UUID("5f3b2a10-7c4d-4e9a-8b61-2d0e9c4f7a35")
GPT_PARTITION_GUID = uuid.UUID("a1b2c3d4-1111-4222-8333-944455556666")
BASIC_DATA_GUID = uuid.UUID("ebd0a0a2-b9e5-4433-87c0-68b6b72699c7")
MBR_SIGNATURE = 0x1234ABCD


def gpt_disk(path, sectors=8192):
    """A GPT disk with one basic-data partition from sector 2048 to 6143, both headers and tables."""
    start, end = 2048, 6143
    name = "fwtest".encode("utf-16-le").ljust(72, b"\0")
    entry = BASIC_DATA_GUID.bytes_le + GPT_PARTITION_GUID.bytes_le + struct.pack("<QQQ", start, end, 0) + name
    entries = entry.ljust(128 * 128, b"\0")
    entries_crc = zlib.crc32(entries)
    last = sectors - 1

    def header(current, backup, table):
        fields = struct.pack("<8sIIIIQQQQ16sQIII", b"EFI PART", 0x10000, 92, 0, 0, current, backup, 34, last - 33,
                             GPT_DISK_GUID.bytes_le, table, 128, 128, entries_crc)
        fields = fields[:16] + struct.pack("<I", zlib.crc32(fields)) + fields[20:]
        return fields.ljust(SECTOR, b"\0")

    mbr = bytearray(SECTOR)
    mbr[446:462] = struct.pack("<B3sB3sII", 0, b"\x00\x02\x00", 0xEE, b"\xff\xff\xff", 1, last)
    mbr[510:512] = b"\x55\xaa"
    with open(path, "wb") as disk:
        disk.truncate(sectors * SECTOR)
        disk.write(mbr)
        disk.write(header(1, last, 2))
        disk.write(entries)
        disk.seek((last - 32) * SECTOR)
        disk.write(entries)
        disk.write(header(last, 1, last - 32))


def mbr_disk(path, sectors=8192):
    """An MBR disk with a disk signature and one Linux partition from sector 2048."""
    mbr = bytearray(SECTOR)
    mbr[440:444] = struct.pack("<I", MBR_SIGNATURE)
    mbr[446:462] = struct.pack("<B3sB3sII", 0, b"\xff\xff\xfe", 0x83, b"\xff\xff\xfe", 2048, sectors - 2048)
    mbr[510:512] = b"\x55\xaa"
    with open(path, "wb") as disk:
        disk.write(mbr)
        disk.truncate(sectors * SECTOR)


def drive(name, disk):
    return ["-drive", f"if=none,id={name},format=raw,snapshot=on,file={disk}"]


def devices(work_dir, kinds):
    """QEMU options for the extra devices; the disks are built once in work_dir."""
    gpt, mbr = work_dir / "gpt.img", work_dir / "mbr.img"
    options = {
        "virtio-gpt": ["-drive", f"if=virtio,format=raw,snapshot=on,file={gpt}"],
        "ahci-gpt": [*drive("ahci0", gpt), "-device", "ahci,id=ahci", "-device", "ide-hd,drive=ahci0,bus=ahci.0"],
        "nvme-mbr": [*drive("nvme0", mbr), "-device", "nvme,serial=fwt0001,drive=nvme0"],
        # U-Boot 2023.01 finds no xHCI, OHCI or UHCI controller under QEMU; EHCI works.
        "usb": ["-device", "usb-ehci,id=ehci", *drive("usb0", gpt), "-device", "usb-storage,bus=ehci.0,drive=usb0",
                "-device", "usb-kbd,bus=ehci.0"],
        # No option ROM: U-Boot stays the only firmware.
        "net": ["-netdev", "user,id=net0", "-device", "e1000,netdev=net0,romfile=,mac=52:54:00:12:34:56"],
    }
    return [option for kind in kinds for option in options[kind]]


SCANS = {"ahci-gpt": "scsi scan", "nvme-mbr": "nvme scan", "usb": "usb start"}


@dataclasses.dataclass
class Scenario:
    name: str
    kinds: list[str]
    runs: list[str]  # load options of each bootefi of devpath.efi
    # (load options, the message devpath.efi must stop with): runs that must fail
    refused: list[tuple[str, str]] = dataclasses.field(default_factory=list)
    protocols: bool = False  # start devpath-protocols.efi first
    boot_manager: bool = False  # then start devpath.efi through Boot0001 and BootOrder


def text_runs(prefix=""):
    return [f"{prefix}text {text}" for text in TEXTS]


ALL_DEVICES = ["virtio-gpt", "ahci-gpt", "nvme-mbr", "usb", "net"]
SCENARIOS = [
    # A UEFI shell passes the image's name first.
    Scenario("virtio", ["virtio-gpt"], ["dump", "boot", *text_runs(), "FS0:\\EFI\\devpath.efi dump"],
             refused=[("", "fwt-error usage:"), ("dump extra", "fwt-error usage:"),
                      ("text Pci(0x1F", "fwt-error text: not converted"),
                      ("--protocol dump", "fwt-error: devpath-protocols.efi is not loaded"),
                      ("--protocol=firmware text Pci(0x0,0x0)",
                       "fwt-error: the firmware has no device-path text protocol for this command")]),
    Scenario("ahci-nvme", ["ahci-gpt", "nvme-mbr"], ["dump"]),
    Scenario("usb-net", ["usb", "net"], ["dump"]),
    Scenario("protocol-driver", ALL_DEVICES,
             ["--protocol dump", "--protocol boot", *text_runs("--protocol "), "--protocol=firmware dump"],
             protocols=True),
    Scenario("boot-manager", ["virtio-gpt"], ["dump"], boot_manager=True),
]


class CheckError(Exception):
    pass


def quoted(options):
    """The load options as one single-quoted word of U-Boot's shell, which reads a backslash as an escape."""
    return "'" + options.replace("\\", "\\\\") + "'"


def refused_run(console, options, message):
    """Runs devpath.efi with options it must refuse: it prints the message and returns an error status."""
    uboot.load(console, IMAGE_ADDRESS, "DEVPATH.EFI")
    console.run(f"setenv bootargs {quoted(options)}" if options else "setenv bootargs")
    output = console.run(f"bootefi 0x{IMAGE_ADDRESS:x}")
    if message not in output or "Application failed" not in output:
        raise CheckError(f"devpath.efi {options!r} was not refused with {message!r}:\n{output.strip()}")


def start_image(console, name, options):
    uboot.load(console, IMAGE_ADDRESS, name)
    console.run(f"setenv bootargs {quoted(options)}" if options else "setenv bootargs")
    output = console.run(f"bootefi 0x{IMAGE_ADDRESS:x}")
    if "Application failed" in output or "fwt-error" in output:
        raise CheckError(f"{name} {options}: failed:\n{output.strip()}")
    return output


def write_memory(console, address, data):
    """Puts bytes at an address with U-Boot's mw, four at a time."""
    padded = data + b"\0" * (-len(data) % 4)
    for offset in range(0, len(padded), 4):
        (word,) = struct.unpack_from("<I", padded, offset)
        console.run(f"mw.l 0x{address + offset:x} 0x{word:08x}")


def set_variable(console, name, data):
    write_memory(console, OPTION_ADDRESS, data)
    output = console.run(f"setenv -e -nv -bs -rt -i 0x{OPTION_ADDRESS:x}:0x{len(data):x} {name}")
    if "usage" in output.lower():
        raise CheckError(f"setenv -e {name} refused: {output.strip()}")


def load_option(path, description, data):
    name = (description + "\0").encode("utf-16-le")
    return struct.pack("<IH", 1, len(path)) + name + path + data


def file_path_node(name):
    text = (name + "\0").encode("utf-16-le")
    return bytes([4, 4]) + struct.pack("<H", 4 + len(text)) + text


def images_partition(dump_output):
    """The path of the images disk's FAT partition (the MBR partition at 1 MiB of 8 MiB) from a dump."""
    for block in parse_blocks(dump_output):
        data = bytes.fromhex(block.hex)
        if data.endswith(bytes.fromhex("7FFF0400")) and len(data) >= 46:
            node = data[-46:-4]
            start, size = struct.unpack_from("<QQ", node, 8)
            if node[:2] == b"\x04\x01" and (start, size) == (2048, 16384):
                return data[:-4]
    raise CheckError("the dump shows no path of the images partition")


def devpath_entry(dump_output):
    """A load option that starts devpath.efi on the images partition with "boot" as its optional data."""
    path = images_partition(dump_output) + file_path_node("\\DEVPATH.EFI") + bytes.fromhex("7FFF0400")
    return load_option(path, "devpath", "boot".encode("utf-16-le") + b"\0\0")


def set_boot_entries(console, dump_output, devpath):
    """Boot0001 starts devpath.efi; Boot0002 holds two paths of other families and optional data;
    BootOrder lists both, BootNext names Boot0002."""
    set_variable(console, "Boot0001", devpath_entry(dump_output))
    paths = b"".join(bytes.fromhex(line) for line in host_lines(devpath, ["to-binary"], BOOT0002_PATHS))
    set_variable(console, "Boot0002", load_option(paths, "two paths", b"\x01\x02\x03"))
    set_variable(console, "BootOrder", struct.pack("<HH", 1, 2))
    set_variable(console, "BootNext", struct.pack("<H", 2))


def boot_through_manager(console):
    """Boot0001 alone in BootOrder, then the boot manager, which runs devpath.efi boot."""
    set_variable(console, "Boot0001", devpath_entry(start_image(console, "DEVPATH.EFI", "dump")))
    set_variable(console, "BootOrder", struct.pack("<H", 1))
    console.run("setenv bootargs")
    output = console.run("bootefi bootmgr")
    if "fwt-done boot" not in output or "BootCurrent: 0001" not in output:
        raise CheckError(f"the boot manager did not run devpath.efi boot:\n{output.strip()}")
    return output


@dataclasses.dataclass
class Block:
    source: str
    hex: str
    texts: dict  # (d, s) -> text, None when the conversion failed
    firmware: dict  # (d, s) -> U-Boot's text when it differs from ours


LINE = re.compile(r"(fwt-[a-z]+)\s?(.*)$")


def fwt_lines(output):
    for raw in output.splitlines():
        match = LINE.search(raw.rstrip("\r"))
        if match:
            yield match.group(1), match.group(2)


def parse_blocks(output):
    blocks = []
    for kind, rest in fwt_lines(output):
        if kind == "fwt-path":
            source, _, hex_text = rest.partition(" hex=")
            blocks.append(Block(source, hex_text, {}, {}))
        elif kind in ("fwt-text", "fwt-firmware") and blocks:
            match = re.match(r"d=(\d) s=(\d)(.*)$", rest)
            if not match:
                continue
            flags, tail = (int(match.group(1)), int(match.group(2))), match.group(3)
            if kind == "fwt-text":
                blocks[-1].texts[flags] = tail[2:] if tail.startswith(": ") else None
            elif tail.startswith(" differs at "):
                blocks[-1].firmware[flags] = tail.split(": ", 1)[1]
    return blocks


@dataclasses.dataclass
class Outcome:
    name: str
    error: str | None
    runs: list  # (load options, console output)
    version: str | None


def run_scenario(scenario, disk, work_dir, devpath):
    console = uboot.Console(disk, work_dir / f"devpath-{scenario.name}.log", devices(work_dir, scenario.kinds))
    runs = []
    watchdog = threading.Timer(SCENARIO_TIMEOUT, console.process.kill)
    watchdog.start()
    try:
        console.boot_to_prompt()
        for command in ["pci enum", "virtio scan", *sorted({SCANS[k] for k in scenario.kinds if k in SCANS})]:
            console.run(command)
        for options, message in scenario.refused:
            refused_run(console, options, message)
        if scenario.protocols:
            start_image(console, "PROTO.EFI", "")
        for options in scenario.runs:
            if options.split()[-1] == "boot" and runs:
                set_boot_entries(console, runs[0][1], devpath)
            runs.append((options, start_image(console, "DEVPATH.EFI", options)))
        if scenario.boot_manager:
            runs.append(("boot (boot manager)", boot_through_manager(console)))
    except (uboot.ScenarioError, CheckError) as error:
        watchdog.cancel()
        console.close()
        return Outcome(scenario.name, str(error), runs, uboot.version_of(console.text))
    watchdog.cancel()
    console.close()
    return Outcome(scenario.name, None, runs, uboot.version_of(console.text))


def host_lines(devpath, arguments, lines):
    """`devpath ARGUMENTS --lines -` over the lines; one result line per input line."""
    result = subprocess.run([str(devpath), *arguments, "--lines", "-"], input="\n".join(lines) + "\n",
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
    output = result.stdout.split("\n")
    if len(output) < len(lines):
        raise CheckError(f"devpath {' '.join(arguments)} gave {len(output)} lines for {len(lines)}: "
                         f"{result.stderr.strip()}")
    return output[:len(lines)]


def check_outcome(outcome, devpath, differences):
    """The problems of one scenario; adds the nodes U-Boot prints otherwise to `differences`."""
    problems = []
    ours, theirs = [], []  # (load options, block): texts of our conversions, of U-Boot's protocol
    for options, output in outcome.runs:
        found = parse_blocks(output)
        if not found:
            problems.append(f"{options}: printed no path")
        using = [rest for kind, rest in fwt_lines(output) if kind == "fwt-using"]
        if using != [": " + conversions_of(options)]:
            problems.append(f"{options}: converted through {using}, not {conversions_of(options)}")
        if options.startswith(("text ", "--protocol text ")):
            problems += check_text_run(options.split("text ", 1)[1], output, found, devpath)
        (theirs if options.startswith("--protocol=firmware") else ours).extend((options, b) for b in found)
    hexes = sorted({block.hex for _, block in ours + theirs})
    expected = {flags: dict(zip(hexes, host_lines(devpath, ["to-text", *arguments], hexes)))
                for flags, arguments in FLAG_OPTIONS.items()} if hexes else {}
    for options, block in ours:
        for flags in FLAG_OPTIONS:
            text, want = block.texts.get(flags, "<missing>"), expected[flags][block.hex]
            if text != want:
                problems.append(f"{options}: {block.source} d={flags[0]} s={flags[1]}: firmware printed "
                                f"{text!r}, devpath to-text {want!r} (hex {block.hex})")
            record_differences(want, block.firmware.get(flags), flags, differences)
    for _, block in theirs:
        for flags in FLAG_OPTIONS:
            record_differences(expected[flags][block.hex], block.texts.get(flags), flags, differences)
    return problems


def conversions_of(options):
    """What devpath.efi says it converts through for these load options."""
    if options.startswith("--protocol=firmware"):
        return "installed protocols of the firmware"
    if options.startswith("--protocol"):
        return "installed protocols of devpath-protocols.efi"
    return "linked library"


def check_text_run(text, output, blocks, devpath):
    inputs = [rest for kind, rest in fwt_lines(output) if kind == "fwt-input"]
    if inputs != [": " + text] and inputs != [text]:
        return [f"text {text!r}: the application read {inputs!r}"]
    if len(blocks) != 1:
        return [f"text {text!r}: {len(blocks)} paths printed"]
    want = host_lines(devpath, ["to-binary"], [text])[0]
    if blocks[0].hex.upper() != want.upper():
        return [f"text {text!r}: firmware built {blocks[0].hex}, devpath to-binary {want}"]
    return []


def nodes(text):
    """The node texts of a path text: split at "/" and "," outside parentheses."""
    return [node for node in re.split(r"[/,](?![^()]*\))", text) if node]


def record_differences(ours, theirs, flags, differences):
    """Each node U-Boot prints otherwise, with the flag combinations it was seen in."""
    if ours is None or theirs is None:
        return
    for mine, other in zip(nodes(ours), nodes(theirs)):
        if mine != other:
            differences.setdefault((mine.split("(", 1)[0], mine, other), set()).add(flags)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", type=Path, required=True, help="devpath.efi")
    parser.add_argument("--protocols", type=Path, required=True, help="devpath-protocols.efi")
    parser.add_argument("--devpath", type=Path, required=True, help="the host tool devpath")
    parser.add_argument("--work-dir", type=Path, default=Path("uboot-devpath"), help="disk images and console logs")
    parser.add_argument("--only", action="append", default=[], help="run only scenarios whose name contains this")
    parser.add_argument("--jobs", type=int, default=min(2, os.cpu_count() or 1))
    args = parser.parse_args()

    absent = [str(path) for path in (args.app, args.protocols, args.devpath) if not path.is_file()]
    if absent:
        print(f"devpath-firmware: FAIL: not built: {', '.join(absent)}")
        return 1
    skip_reason = uboot.ensure_tools()
    if skip_reason is not None:
        print(f"devpath-firmware: SKIPPED: {skip_reason}")
        return uboot.SKIP
    args.work_dir.mkdir(parents=True, exist_ok=True)
    disk = args.work_dir / "images.img"
    try:
        uboot.build_disk(disk, {"DEVPATH.EFI": args.app, "PROTO.EFI": args.protocols}, files={})
    except uboot.ScenarioError as error:
        print(f"devpath-firmware: FAIL: cannot build the disk image: {error}")
        return 1
    gpt_disk(args.work_dir / "gpt.img")
    mbr_disk(args.work_dir / "mbr.img")

    scenarios = [s for s in SCENARIOS if not args.only or any(part in s.name for part in args.only)]
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        outcomes = list(pool.map(lambda s: run_scenario(s, disk, args.work_dir, args.devpath), scenarios))

    failed = 0
    differences = {}
    for version in sorted({o.version for o in outcomes if o.version}):
        print(f"devpath-firmware: U-Boot {version}")
    for outcome in outcomes:
        problems = [outcome.error] if outcome.error else []
        try:
            problems += check_outcome(outcome, args.devpath, differences)
        except (CheckError, subprocess.TimeoutExpired) as error:
            problems.append(str(error))
        paths = sum(len(parse_blocks(output)) for _, output in outcome.runs)
        print(f"{'FAIL' if problems else 'PASS'} {outcome.name}: {len(outcome.runs)} runs, {paths} paths, "
              f"each in 4 flag combinations")
        for problem in problems[:20]:
            print(f"    {problem}")
        failed += bool(problems)
    if differences:
        print("devpath-firmware: U-Boot's own to-text protocol prints these nodes otherwise (ours | U-Boot's):")
        for (_, mine, other), flags in sorted(differences.items()):
            combinations = " ".join(f"d={d},s={s}" for d, s in sorted(flags))
            print(f"    {mine} | {other}   ({combinations})")
    print(f"devpath-firmware: {len(scenarios)} scenarios in {time.monotonic() - started:.1f} s; "
          f"logs in {args.work_dir}")
    print(f"{len(scenarios) - failed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
