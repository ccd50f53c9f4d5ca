#!/usr/bin/env python3
"""Boots Debian's Linux kernel from U-Boot under QEMU and runs devpath boot on the kernel's efivarfs.

U-Boot's boot manager starts the kernel (its EFI stub) from a Boot#### entry
that devpath make-load-option built: the kernel's file on the disk's FAT
partition, the initrd behind the Linux initrd media vendor node as the second
path, the command line as the optional data. Beside it the firmware holds more
entries, BootOrder, BootNext and Timeout, set with `setenv -e`. The initrd is
busybox, devpath, lsattr and efivarfs.ko; its /init mounts efivarfs, prints every
variable file in hex, runs `devpath boot list --json` and one write, and ends
QEMU through the isa-debug-exit port.

On the host the console is read back: each variable set in the firmware must
be in efivarfs byte for byte (BootNext excepted, which the boot manager
consumes, and BootCurrent added), the listing must show every boot variable
efivarfs holds and nothing else, each entry's fields rebuilding its file's
bytes, and the write must fail with devpath's read-only message and change
nothing when the kernel mounted efivarfs read-only, or succeed and read back
when it mounted it writable.

The kernel (the versioned package linux-image-amd64 depends on) and busybox
(busybox-static) are fetched with `apt-get download` and only the files the
test needs are unpacked into a cache folder; nothing is installed.

Exit status: 0 passed, 1 failed, 77 skipped (QEMU, U-Boot or the packages
cannot be had).
"""

from __future__ import annotations

import argparse
import dataclasses
import json
import lzma
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tarfile
import tempfile
import threading
import time
from pathlib import Path

# The sibling scripts are imported from the source tree, which gets no bytecode cache.
sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
import run_devpath  # noqa: E402  (fwt- lines of devpath.efi, memory writes and setenv -e)
import run_uboot as uboot  # noqa: E402  (console, tools, disk image)

KERNEL_META = "linux-image-amd64"
BUSYBOX_PACKAGE = "busybox-static"
GLOBAL_GUID = "8be4df61-93ca-11d2-aa0d-00e098032b8c"
INITRD_MEDIA_GUID = "5568E427-68FC-4F3D-AC74-CA555231CC68"
PARTITION_SECTORS = 65536  # 32 MiB: the kernel and the initrd
DISK_SIGNATURE = 0x4B46574B
# QEMU is killed after this, whatever it is doing; a run takes about 10 s.
RUN_TIMEOUT = 90.0
# The console lines that end a run early: the kernel stopped, or the boot manager started nothing.
RUN_ENDS = re.compile(rb"Kernel panic - not syncing|PANIC: early exception|EFI boot manager: Cannot load any image")
# The guest's /init writes this to the isa-debug-exit port when it is done.
DONE_STATUS = (0x10 << 1) | 1

# No "quiet": the kernel's messages up to /init show where a boot stopped. /init
# then lowers the console log level so that nothing cuts into its lines. Without
# disable_mtrr_trim the kernel finds that U-Boot's MTRRs do not cover the memory,
# trims nearly all of it away and finds no room for the initrd.
COMMAND_LINE = "console=ttyS0,115200 earlyprintk=ttyS0 disable_mtrr_trim panic=-1 rdinit=/init"


@dataclasses.dataclass
class Entry:
    number: int
    description: str
    paths: list[str]  # texts; {part} is the FAT partition's path
    attributes: str
    data: list[str]  # the make-load-option data options


# Boot0003 starts the kernel; the others name files that are not there, which
# the boot manager never tries, since BootNext names Boot0003.
ENTRIES = [
    Entry(1, "debian", ["{part}/\\EFI\\debian\\shimx64.efi"], "active", []),
    Entry(2, "UEFI Shell", ["{part}/\\EFI\\BOOT\\BOOTX64.EFI"], "0", ["--data-text", "-nostartup"]),
    Entry(3, "Debian kernel", ["{part}/\\VMLINUZ.EFI", f"VenMedia({INITRD_MEDIA_GUID})/{{part}}/\\INITRD.IMG"],
          "active", ["--data-text", COMMAND_LINE]),
    Entry(4, "tools", ["{part}/\\EFI\\tools\\memtest.efi"], "active,hidden,app", ["--data-hex", "010203"]),
]
BOOT_ORDER = [1, 3, 2, 4]
BOOT_NEXT = 3
TIMEOUT = 5

INIT_SCRIPT = r"""#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin HOME=/root
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
dmesg -n 1
store=/sys/firmware/efi/efivars
echo "fwk-kernel: $(uname -r)"
insmod /lib/efivarfs.ko || echo "fwk-error: insmod efivarfs.ko failed"
mount -t efivarfs efivarfs $store || echo "fwk-error: mount efivarfs failed"
grep efivarfs /proc/mounts | sed 's/^/fwk-mount: /'
dump() {
  for file in $store/*; do echo "fwk-var$1: ${file##*/} $(od -An -v -tx1 "$file" | tr -d ' \n')"; done
}
dump ""
section() {
  name=$1; shift
  echo "fwk-begin: $name"
  "$@" >/tmp/out 2>/tmp/err; status=$?
  cat /tmp/out; sed 's/^/fwk-stderr: /' /tmp/err
  echo "fwk-end: $name $status"
}
section list-json devpath boot list --json
section list devpath boot list
section write devpath boot timeout 3 --backup-dir /root/backups
dump -after
ls -A /root/backups 2>/dev/null | sed 's/^/fwk-backup: /'
lsattr $store/* 2>&1 | sed 's/^/fwk-lsattr: /'
dmesg | grep -i -e efivar -e RTPROP | sed 's/^/fwk-dmesg: /'
echo fwk-done
printf '\020' | dd of=/dev/port bs=1 seek=244 count=1 2>/dev/null
poweroff -f
"""


class Skip(Exception):
    pass


class CheckError(Exception):
    pass


# Packages: fetched with apt-get download, the needed files kept in the cache.

def apt(command, allow_update=True):
    """Runs an apt command; once, as root, after refreshing the package lists when it found nothing."""
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if result.returncode == 0 and result.stdout.strip():
        return result.stdout
    if allow_update and os.geteuid() == 0:
        subprocess.run(["apt-get", "update", "-qq"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return apt(command, allow_update=False)
    raise Skip(f"'{' '.join(command)}' failed: {(result.stderr or result.stdout).strip()[-500:]}")


def package_version(name):
    for line in apt(["apt-cache", "show", "--no-all-versions", name]).splitlines():
        if line.startswith("Version: "):
            return line.split(" ", 1)[1].strip()
    raise Skip(f"apt-cache shows no version of {name}")


def kernel_package():
    """The versioned kernel package the meta package depends on."""
    for line in apt(["apt-cache", "depends", KERNEL_META]).splitlines():
        match = re.match(r"\s*Depends: (linux-image-\S+)$", line)
        if match:
            return match.group(1)
    raise Skip(f"apt-cache shows no kernel package that {KERNEL_META} depends on")


def unpack(deb, wanted, into):
    """Writes the members of the package's file system whose names match `wanted` into the folder, flat."""
    source = subprocess.Popen(["dpkg-deb", "--fsys-tarfile", str(deb)], stdout=subprocess.PIPE)
    found = {}
    with tarfile.open(fileobj=source.stdout, mode="r|") as archive:
        for member in archive:
            if member.isfile() and re.search(wanted, member.name):
                name = Path(member.name).name
                (into / name).write_bytes(archive.extractfile(member).read())
                found[name] = into / name
    source.stdout.close()
    if source.wait() != 0:
        raise Skip(f"dpkg-deb cannot read {deb.name}")
    return found


def cached_package(cache, name, wanted):
    """The package's files matching `wanted`, from the cache or downloaded and unpacked into it."""
    version = package_version(name)
    folder = cache / f"{name}_{version.replace(':', '%3a')}"
    if folder.is_dir():
        return folder
    cache.mkdir(parents=True, exist_ok=True)
    partial = Path(tempfile.mkdtemp(prefix=".partial-", dir=cache))
    try:
        print(f"kernel-firmware: downloading {name} {version}", flush=True)
        result = subprocess.run(["apt-get", "download", f"{name}={version}"], cwd=partial,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        debs = list(partial.glob("*.deb"))
        if result.returncode != 0 or len(debs) != 1:
            raise Skip(f"apt-get download {name}={version} failed: {result.stdout.strip()[-500:]}")
        files = partial / "files"
        files.mkdir()
        if not unpack(debs[0], wanted, files):
            raise Skip(f"{name} {version} holds no file matching {wanted}")
        try:
            files.rename(folder)
        except OSError:
            if not folder.is_dir():  # another run that finished first is as good
                raise
    finally:
        shutil.rmtree(partial, ignore_errors=True)
    return folder


def kernel_files(cache):
    """vmlinuz and efivarfs.ko (decompressed), and the kernel package's name."""
    absent = [tool for tool in ("apt-cache", "apt-get", "dpkg-deb") if shutil.which(tool) is None]
    if absent:
        raise Skip(f"{', '.join(absent)} not found: the kernel and busybox come from Debian's packages")
    name = kernel_package()
    folder = cached_package(cache, name, r"^\./boot/vmlinuz-|/fs/efivarfs/efivarfs\.ko(\.xz)?$")
    vmlinuz = next(folder.glob("vmlinuz-*"), None)
    module = folder / "efivarfs.ko"
    if not module.is_file() and (folder / "efivarfs.ko.xz").is_file():
        module.write_bytes(lzma.decompress((folder / "efivarfs.ko.xz").read_bytes()))
    if vmlinuz is None or not module.is_file():
        raise Skip(f"{name} in {folder} has no vmlinuz or efivarfs.ko")
    return vmlinuz, module, name


def busybox_file(cache):
    folder = cached_package(cache, BUSYBOX_PACKAGE, r"^\./bin/busybox$")
    return folder / "busybox"


# The initrd: a newc cpio archive, which the kernel unpacks as its first root.

class Cpio:
    def __init__(self):
        self.data = bytearray()
        self.inode = 1
        self.names = set()

    def add(self, name, mode, data=b"", rdev=(0, 0)):
        if name in self.names:
            return
        self.names.add(name)
        encoded = name.encode() + b"\0"
        fields = [self.inode, mode, 0, 0, 1, 0, len(data), 0, 0, rdev[0], rdev[1], len(encoded), 0]
        self.inode += 1
        self.data += b"070701" + b"".join(b"%08X" % field for field in fields) + encoded
        self.data += b"\0" * (-len(self.data) % 4) + data
        self.data += b"\0" * (-len(self.data) % 4)

    def directory(self, name):
        parts = name.strip("/").split("/")
        for depth in range(1, len(parts) + 1):
            self.add("/".join(parts[:depth]), stat.S_IFDIR | 0o755)

    def file(self, name, data, mode=0o755):
        name = name.strip("/")
        if "/" in name:
            self.directory(name.rsplit("/", 1)[0])
        self.add(name, stat.S_IFREG | mode, data)

    def finish(self):
        self.add("TRAILER!!!", 0)
        return bytes(self.data)


def shared_libraries(program):
    """The files the dynamic loader maps for a program, by the paths ldd names."""
    result = subprocess.run(["ldd", str(program)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        if "not a dynamic executable" in result.stdout:
            return []
        raise CheckError(f"ldd {program} failed: {result.stdout.strip()}")
    found = []
    for line in result.stdout.splitlines():
        match = re.search(r"(?:=>\s*)?(/\S+) \(0x", line)
        if match:
            found.append(match.group(1))
    return found


def program_bytes(program):
    """The program without its debugging sections, which the initrd does not need."""
    strip = shutil.which("llvm-strip-14") or shutil.which("strip")
    if strip is None:
        return program.read_bytes()
    with tempfile.TemporaryDirectory() as scratch:
        stripped = Path(scratch) / program.name
        subprocess.run([strip, "--strip-debug", "-o", str(stripped), str(program)], check=True)
        return stripped.read_bytes()


def build_initrd(path, busybox, devpath, module):
    archive = Cpio()
    for folder in ("bin", "dev", "proc", "sys", "tmp", "root", "lib"):
        archive.directory(folder)
    # The kernel opens the console for /init before devtmpfs is mounted.
    archive.add("dev/console", stat.S_IFCHR | 0o600, rdev=(5, 1))
    archive.file("init", INIT_SCRIPT.encode())
    archive.file("bin/busybox", busybox.read_bytes())
    archive.file("bin/devpath", program_bytes(devpath))
    archive.file("lib/efivarfs.ko", module.read_bytes(), 0o644)
    programs = [devpath]
    lsattr = shutil.which("lsattr")  # e2fsprogs: shows the immutable flag, which busybox cannot
    if lsattr:
        archive.file("bin/lsattr", Path(lsattr).read_bytes())
        programs.append(Path(lsattr))
    for program in programs:
        for library in shared_libraries(program):
            archive.file(library, Path(library).read_bytes())
    path.write_bytes(archive.finish())


def build_disk(path, images):
    """The images on a FAT partition of PARTITION_SECTORS sectors at sector 2048 of an MBR disk with a signature."""
    sector, start = 512, 2048
    mbr = bytearray(sector)
    # A disk signature: the partition's HD node then has a text that converts back to its bytes
    # (without one, its text drops the MBR format byte and U-Boot no longer finds the partition).
    mbr[440:444] = struct.pack("<I", DISK_SIGNATURE)
    mbr[446:462] = struct.pack("<B3sB3sII", 0, b"\xff\xff\xfe", 0x0E, b"\xff\xff\xfe", start, PARTITION_SECTORS)
    mbr[510:512] = b"\x55\xaa"
    with open(path, "wb") as disk:
        disk.write(mbr)
        disk.truncate((start + PARTITION_SECTORS) * sector)
    uboot.run_tool(["mkfs.vfat", "--offset", str(start), "-n", "FWKERNEL", str(path),
                    str(PARTITION_SECTORS * sector // 1024)])
    files = path.parent / "files"
    shutil.rmtree(files, ignore_errors=True)
    files.mkdir()
    for name, image in images.items():
        shutil.copyfile(image, files / name)
    uboot.run_tool(["mcopy", "-o", "-i", f"{path}@@{start * sector}", *map(str, sorted(files.iterdir())), "::/"])


# The firmware's side.

def partition_path(dump_output):
    """The bytes of the FAT partition's path (without its end node), from devpath.efi dump."""
    for block in run_devpath.parse_blocks(dump_output):
        data = bytes.fromhex(block.hex)
        if data.endswith(bytes.fromhex("7FFF0400")) and len(data) >= 46:
            node = data[-46:-4]
            if node[:2] == b"\x04\x01" and struct.unpack_from("<QQ", node, 8) == (2048, PARTITION_SECTORS):
                return data[:-4]
    raise CheckError("devpath.efi dump shows no path of the FAT partition")


def devpath_tool(devpath, arguments):
    result = subprocess.run([str(devpath), *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, timeout=60)
    if result.returncode != 0:
        raise CheckError(f"devpath {' '.join(arguments)} failed: {result.stderr.strip()}")
    return result.stdout


def entry_bytes(devpath, entry, partition):
    """The bare load option devpath make-load-option builds for the entry."""
    arguments = ["make-load-option", "-d", entry.description, "-a", entry.attributes, *entry.data]
    for path in entry.paths:
        arguments += ["-p", path.replace("{part}", partition)]
    return bytes.fromhex(devpath_tool(devpath, [*arguments, "--strict"]).strip())


def firmware_variables(devpath, dump_output):
    """Every variable the test sets in the firmware, by name, with its value."""
    text = devpath_tool(devpath, ["to-text", "--strict", partition_path(dump_output).hex() + "7FFF0400"]).strip()
    variables = {f"Boot{e.number:04X}": entry_bytes(devpath, e, text) for e in ENTRIES}
    variables["BootOrder"] = struct.pack(f"<{len(BOOT_ORDER)}H", *BOOT_ORDER)
    variables["BootNext"] = struct.pack("<H", BOOT_NEXT)
    variables["Timeout"] = struct.pack("<H", TIMEOUT)
    return variables


@dataclasses.dataclass
class Run:
    error: str | None
    status: int | None  # QEMU's exit status; None when it had to be stopped
    text: str  # the console, CR LF as LF
    variables: dict  # what was set
    seconds: dict  # when each stage was reached, from QEMU's start


def boot_kernel(disk, log_path, devpath):
    console = uboot.Console(disk, log_path, ["-m", "512"])
    watchdog = threading.Timer(RUN_TIMEOUT, console.process.kill)
    watchdog.start()
    started = time.monotonic()
    seconds, variables, status, error = {}, {}, None, None
    try:
        console.boot_to_prompt()
        seconds["U-Boot prompt"] = time.monotonic() - started
        console.run("virtio scan")
        dump = run_devpath.start_image(console, "DEVPATH.EFI", "dump")
        variables = firmware_variables(devpath, dump)
        for name, value in variables.items():
            run_devpath.set_variable(console, name, value)
        run_devpath.start_image(console, "RESERVE.EFI", "")
        console.run("setenv bootargs")
        seconds["variables set"] = time.monotonic() - started
        status = run_to_end(console, RUN_TIMEOUT - (time.monotonic() - started))
        seconds["run ended"] = time.monotonic() - started
    except (uboot.ScenarioError, run_devpath.CheckError, CheckError) as failure:
        error = str(failure)
    finally:
        watchdog.cancel()
        console.close()
    text = console.text.decode(errors="replace").replace("\r\n", "\n")
    if error and console.process.returncode > 0 and "U-Boot" not in text:
        raise Skip(f"QEMU cannot start: {text.strip()[-500:]}")
    return Run(error, status, text, variables, seconds)


def run_to_end(console, timeout):
    """Starts the boot manager; QEMU's exit status once the guest ends it, else None (close() kills it)."""
    console.send("bootefi bootmgr")
    ended_early = console.read_until(RUN_ENDS, timeout)
    try:
        return console.process.wait(timeout=2 if ended_early else 5)
    except subprocess.TimeoutExpired:
        return None


# What the guest printed.

@dataclasses.dataclass
class Guest:
    variables: dict  # efivarfs file name -> bytes, before the write
    after: dict  # and after it
    sections: dict  # name -> (standard output, standard error lines, exit status)
    lines: dict  # fwk- kind -> its lines


def read_guest(text):
    lines, sections, current = {}, {}, None
    for line in text.split("\n"):
        match = re.search(r"(fwk-[a-z-]+):? ?(.*)$", line)
        kind, rest = (match.group(1), match.group(2)) if match else (None, None)
        if current is not None:
            if kind == "fwk-end" and rest.startswith(current[0] + " "):
                sections[current[0]] = ("\n".join(current[1]), current[2], int(rest.split()[-1]))
                current = None
            elif kind == "fwk-stderr":
                current[2].append(rest)
            else:
                current[1].append(line)
        elif kind == "fwk-begin":
            current = (rest, [], [])
        elif kind:
            lines.setdefault(kind, []).append(rest)

    def files(kind):
        return {name: bytes.fromhex(value) for name, _, value in
                (entry.partition(" ") for entry in lines.get(kind, []))}

    return Guest(files("fwk-var"), files("fwk-var-after"), sections, lines)


def global_variables(files):
    suffix = "-" + GLOBAL_GUID
    return {name[:-len(suffix)]: data for name, data in files.items() if name.lower().endswith(suffix)}


def option_bytes(option):
    """An efivarfs file rebuilt from the listing's decoded entry: attributes, option, paths, data."""
    paths = b"".join(bytes.fromhex(path["hex"]) for path in option["paths"])
    description = (option["description"] + "\0").encode("utf-16-le")
    data = bytes.fromhex(option["optional_data"]["hex"]) if option.get("optional_data") else b""
    return struct.pack("<IIH", option["variable_attributes"], option["attributes"], len(paths)) + \
        description + paths + data


ENTRY_KINDS = {"Boot": "boot", "Driver": "driver", "SysPrep": "sysprep", "PlatformRecovery": "platform_recovery"}
NUMBERS = {"BootCurrent": "boot_current", "BootNext": "boot_next", "Timeout": "timeout"}
ORDERS = {"BootOrder": "boot_order", "DriverOrder": "driver_order", "SysPrepOrder": "sysprep_order"}
CONSOLES = ("ConIn", "ConOut", "ErrOut")


def listing_problems(listing, store):
    """Where the JSON listing differs from the boot variables efivarfs holds; also the variables it leaves out."""
    problems, shown = [], set()
    for member in ENTRY_KINDS.values():
        for entry in listing.get(member) or []:
            name = entry["name"]
            shown.add(name)
            if name not in store:
                problems.append(f"the listing shows {name}, which efivarfs does not hold")
            elif entry["option"] is None:
                problems.append(f"the listing could not decode {name}: {entry['error']}")
            elif option_bytes(entry["option"]) != store[name]:
                problems.append(f"{name}: the listing's fields rebuild {option_bytes(entry['option']).hex()}, "
                                f"efivarfs holds {store[name].hex()}")
    for name, member in NUMBERS.items():
        shown.add(name)
        want = struct.unpack("<H", store[name][4:])[0] if name in store else None
        if listing.get(member) != want:
            problems.append(f"{name}: the listing shows {listing.get(member)}, efivarfs holds {want}")
    for name, member in ORDERS.items():
        shown.add(name)
        data = store.get(name)
        want = list(struct.unpack(f"<{(len(data) - 4) // 2}H", data[4:])) if data else None
        if listing.get(member) != want:
            problems.append(f"{name}: the listing shows {listing.get(member)}, efivarfs holds {want}")
    for name in CONSOLES:
        shown.add(name)
        value = (listing.get("consoles") or {}).get(name)
        have = bytes.fromhex(value["path"]["hex"]) if value and value.get("path") else None
        if have != (store[name][4:] if name in store else None):
            problems.append(f"{name}: the listing shows {value}, efivarfs holds {store.get(name, b'').hex()}")
    entry_name = re.compile(r"^(Boot|Driver|SysPrep|PlatformRecovery)[0-9A-F]{4}$")
    left_out = [name for name in store if name not in shown and entry_name.match(name)]
    problems += [f"efivarfs holds {name}, which the listing does not show" for name in left_out]
    problems += [f"the listing reports: {problem}" for problem in listing.get("problems", [])]
    return problems


def store_problems(variables, store):
    """Where efivarfs differs from what the firmware was given."""
    problems = []
    for name, value in variables.items():
        if name == "BootNext":
            # The boot manager deletes BootNext before it starts the entry it names.
            if name in store:
                problems.append(f"BootNext is still set after the boot manager used it: {store[name].hex()}")
        elif store.get(name) != b"\x07\0\0\0" + value:
            problems.append(f"{name}: set as 07000000{value.hex()}, efivarfs holds "
                            f"{store[name].hex() if name in store else 'nothing'}")
    current = store.get("BootCurrent")
    if current is None or current[4:] != struct.pack("<H", BOOT_NEXT):
        problems.append(f"BootCurrent is {current.hex() if current else 'not set'}, not Boot{BOOT_NEXT:04X}")
    return problems


def write_problems(guest, store, mounted_read_only):
    """The write's outcome: devpath's read-only refusal with nothing changed, or the new Timeout read back."""
    _, err, status = guest.sections.get("write", ("", [], None))
    after = global_variables(guest.after)
    message = " ".join(err)
    expected = dict(store)
    if mounted_read_only:
        problems = [] if status == 1 else [f"the write on the read-only store exited {status}, not 1"]
        if "mounted read-only" not in message:
            problems.append(f"the write's message does not name the read-only mount: {message!r}")
        if guest.lines.get("fwk-backup", []) not in ([], ["lock"]):
            problems.append(f"the refused write left backups: {guest.lines['fwk-backup']}")
    else:
        problems = [] if status == 0 else [f"the write exited {status}: {message}"]
        expected["Timeout"] = store["Timeout"][:4] + struct.pack("<H", 3)
    if after != expected:
        changed = sorted(name for name in set(after) | set(expected) if after.get(name) != expected.get(name))
        problems.append(f"after the write efivarfs differs from what was expected in {', '.join(changed)}")
    return problems


def check(run):
    guest = read_guest(run.text)
    problems = [] if run.error is None else [run.error]
    if "fwk-done" not in guest.lines:
        ending = "QEMU did not exit and was stopped" if run.status is None else f"QEMU exited with {run.status}"
        problems.append(f"the guest did not finish: {ending}")
        return problems, guest
    if run.status != DONE_STATUS:
        problems.append(f"QEMU exited with {run.status}, not the guest's debug-exit status {DONE_STATUS}")
    problems += [f"guest: {line}" for line in guest.lines.get("fwk-error", [])]
    mounts = guest.lines.get("fwk-mount", [])
    if len(mounts) != 1:
        return problems + [f"efivarfs is mounted {len(mounts)} times"], guest
    read_only = "ro" in mounts[0].split()[3].split(",")
    store = global_variables(guest.variables)
    problems += store_problems(run.variables, store)
    out, err, status = guest.sections.get("list-json", ("", [], None))
    try:
        listing = json.loads(out)
    except json.JSONDecodeError as error:
        return problems + [f"devpath boot list --json printed no JSON ({error}): {out[:300]!r}"], guest
    if status != 0:
        problems.append(f"devpath boot list --json exited {status}: {' '.join(err)}")
    problems += listing_problems(listing, store)
    _, err, status = guest.sections.get("list", ("", [], None))
    if status != 0:
        problems.append(f"devpath boot list exited {status}: {' '.join(err)}")
    problems += write_problems(guest, store, read_only)
    return problems, guest


def report(run, guest, problems, kernel_name):
    for stage, seconds in run.seconds.items():
        print(f"kernel-firmware: {stage} at {seconds:.1f} s")
    print(f"kernel-firmware: U-Boot {uboot.version_of(run.text.encode())}, kernel {kernel_name} "
          f"({', '.join(guest.lines.get('fwk-kernel', ['did not start']))})")
    for mount in guest.lines.get("fwk-mount", []):
        print(f"kernel-firmware: efivarfs: {mount}")
    for line in guest.lines.get("fwk-dmesg", []):
        print(f"kernel-firmware: kernel: {line.strip()}")
    store = global_variables(guest.variables)
    others = sorted(set(guest.variables) - {f"{name}-{GLOBAL_GUID}" for name in store})
    print(f"kernel-firmware: efivarfs holds {len(guest.variables)} variables: global {', '.join(sorted(store))}"
          + (f"; others {', '.join(others)}" if others else ""))
    immutable = [line.split()[-1].rsplit("/", 1)[-1].removesuffix("-" + GLOBAL_GUID)
                 for line in guest.lines.get("fwk-lsattr", []) if line.split() and "i" in line.split()[0]]
    if guest.lines.get("fwk-lsattr"):
        print(f"kernel-firmware: immutable in efivarfs: {', '.join(immutable) if immutable else 'none'}")
    if "write" in guest.sections:
        out, err, status = guest.sections["write"]
        print(f"kernel-firmware: devpath boot timeout 3 exited {status}: {' | '.join(err) or out.strip()}")
    for problem in problems:
        print(f"    {problem}")
    if problems:
        tail = run.text.splitlines()[-30:]
        print("    console (last lines):\n" + "\n".join("    | " + line for line in tail))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--devpath", type=Path, required=True, help="the host tool devpath, also run in the guest")
    parser.add_argument("--app", type=Path, required=True, help="devpath.efi, whose dump gives the disk's path")
    parser.add_argument("--reserve", type=Path, required=True, help="reserve_low.efi")
    parser.add_argument("--work-dir", type=Path, default=Path("kernel-run"), help="disk, initrd and console log")
    cache_home = Path(os.environ.get("XDG_CACHE_HOME") or Path.home() / ".cache")
    parser.add_argument("--cache-dir", type=Path, default=cache_home / "fwtools" / "firmware-kernel",
                        help="where the kernel's and busybox's files are kept between runs")
    args = parser.parse_args()

    absent = [str(path) for path in (args.devpath, args.app, args.reserve) if not path.is_file()]
    if absent:
        print(f"kernel-firmware: FAIL: not built: {', '.join(absent)}")
        return 1
    started = time.monotonic()
    skip_reason = uboot.ensure_tools()
    try:
        if skip_reason is not None:
            raise Skip(skip_reason)
        vmlinuz, module, kernel_name = kernel_files(args.cache_dir)
        busybox = busybox_file(args.cache_dir)
    except Skip as reason:
        print(f"kernel-firmware: SKIPPED: {reason}")
        return uboot.SKIP
    args.work_dir.mkdir(parents=True, exist_ok=True)
    disk, initrd = args.work_dir / "disk.img", args.work_dir / "initrd.img"
    try:
        build_initrd(initrd, busybox, args.devpath, module)
        build_disk(disk, {"DEVPATH.EFI": args.app, "RESERVE.EFI": args.reserve, "VMLINUZ.EFI": vmlinuz,
                          "INITRD.IMG": initrd})
    except (CheckError, uboot.ScenarioError, subprocess.CalledProcessError) as error:
        print(f"kernel-firmware: FAIL: cannot build the disk image: {error}")
        return 1
    try:
        run = boot_kernel(disk, args.work_dir / "console.log", args.devpath)
    except Skip as reason:
        print(f"kernel-firmware: SKIPPED: {reason}")
        return uboot.SKIP
    problems, guest = check(run)
    report(run, guest, problems, kernel_name)
    print(f"kernel-firmware: {'FAIL' if problems else 'PASS'} in {time.monotonic() - started:.1f} s; "
          f"console in {args.work_dir / 'console.log'}")
    print(f"{0 if problems else 1} passed, {1 if problems else 0} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
