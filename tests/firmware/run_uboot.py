#!/usr/bin/env python3
"""Runs driver.efi inside Debian's U-Boot for QEMU x86-64, one QEMU per scenario.

The script builds a FAT disk image holding the driver, the two platform images
and the "Setup" variable files, boots U-Boot, sets the variable with
`setenv -e`, starts the images with `bootefi` and takes the verdict from the
isa-debug-exit status the platform image reports (and its console line).

Exit status: 0 every scenario passed, 1 a scenario failed, 77 skipped (QEMU,
U-Boot or the disk tools are missing and cannot be installed).
"""

from __future__ import annotations

import argparse
import concurrent.futures
import dataclasses
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import time
from pathlib import Path

SKIP = 77
PACKAGES = ["qemu-system-x86", "u-boot-qemu", "mtools", "dosfstools"]
UBOOT_ROM = Path("/usr/lib/u-boot/qemu-x86_64/u-boot.rom")
TOOLS = ["qemu-system-x86_64", "mcopy", "mkfs.vfat"]
# The U-Boot release these scenarios were worked out on; another one still
# runs, with a warning, since console and variable behaviour may differ.
TESTED_UBOOT = "2023.01"

SETUP_GUID = "ec87d643-eba4-4bb5-a1e5-3f3e36b20da9"
# Differs from the vendor GUID in its last byte only.
OTHER_GUID = "ec87d643-eba4-4bb5-a1e5-3f3e36b20daa"

# Debug-exit values of the platform images; QEMU exits with (value << 1) | 1.
VERDICTS = {0x10: "pass", 0x11: "fail", 0x12: "bad load options", 0x13: "platform set-up error"}
PASS_STATUS = (0x10 << 1) | 1

# Memory the console commands load files to, below where U-Boot relocates itself.
VARIABLE_ADDRESS = 0x2000000
DRIVER_ADDRESS = 0x3000000
PLATFORM_ADDRESS = 0x4000000

PROMPT = b"=> "
COMMAND_TIMEOUT = 20.0
BOOT_TIMEOUT = 30.0
KNOWN_ISSUE_TIMEOUT = 5.0  # a platform run takes well under a second


def setup_bytes(size, first, second):
    """A "Setup" variable of `size` bytes with the two option bytes set, if it reaches them."""
    data = bytearray((index * 7 + 3) & 0xFF for index in range(size))
    if size > 243:
        data[243] = first
    if size > 252:
        data[252] = second
    return bytes(data)


# Files of the disk image: 8.3 names, so no long-name support is needed.
SETUP_FILES = {
    "MATCH.BIN": setup_bytes(295, 1, 2),
    "MATCH253.BIN": setup_bytes(253, 1, 2),
    "SHORT252.BIN": setup_bytes(252, 1, 2),
    "BYTES11.BIN": setup_bytes(295, 1, 1),
    "BYTES22.BIN": setup_bytes(295, 2, 2),
    "SIZE296.BIN": setup_bytes(296, 1, 2),
}


@dataclasses.dataclass
class Scenario:
    name: str
    setup_file: str | None  # None: no "Setup" variable at all
    expect_set: bool
    driver_first: bool = True  # False: the orchestrator installs the protocols, then starts the driver
    guid: str = SETUP_GUID
    pcd: bool = True
    install_direct: bool = False  # install at the caller's level, not at TPL_CALLBACK
    known_issue: str | None = None  # a firmware defect this scenario shows; its outcome is reported only

    def options(self, driver_size):
        words = ["expect=set" if self.expect_set else "expect=none"]
        if not self.pcd:
            words.append("pcd=absent")
        if self.install_direct:
            words.append("install=direct")
        if not self.driver_first:
            words.append(f"driver=0x{DRIVER_ADDRESS:x}:0x{driver_size:x}")
        return " ".join(words)


# Every platform run also installs a second PlatformServiceProtocol after the
# first one and fails if that runs anything again.
SCENARIOS = [
    Scenario("installed-after-driver/match", "MATCH.BIN", True),
    Scenario("installed-before-driver/match", "MATCH.BIN", True, driver_first=False),
    Scenario("installed-after-driver/match-253-bytes", "MATCH253.BIN", True),
    Scenario("installed-after-driver/short-252-bytes", "SHORT252.BIN", False),
    Scenario("installed-after-driver/bytes-1-1", "BYTES11.BIN", False),
    Scenario("installed-after-driver/bytes-2-2", "BYTES22.BIN", False),
    Scenario("installed-before-driver/bytes-2-2", "BYTES22.BIN", False, driver_first=False),
    Scenario("installed-after-driver/296-bytes", "SIZE296.BIN", False),
    Scenario("installed-after-driver/missing", None, False),
    Scenario("installed-after-driver/other-guid", "MATCH.BIN", False, guid=OTHER_GUID),
    Scenario("installed-after-driver/pcd-absent", "MATCH.BIN", False, pcd=False),
    Scenario("installed-before-driver/pcd-absent", "MATCH.BIN", False, driver_first=False, pcd=False),
    # U-Boot 2023.01 hangs when a notification that InstallProtocolInterface runs
    # closes its own event, which the driver does by design. The platform image
    # therefore installs at TPL_CALLBACK above; this run shows whether the defect
    # is still there.
    Scenario("installed-after-driver/match-at-application-level", "MATCH.BIN", True,
             install_direct=True,
             known_issue=f"U-Boot {TESTED_UBOOT} hangs when the notification run by InstallProtocolInterface "
                         "closes its own event"),
]


class ScenarioError(Exception):
    pass


def missing_tools():
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if not UBOOT_ROM.is_file():
        missing.append(str(UBOOT_ROM))
    return missing


def ensure_tools():
    """Installs the packages when missing and running as root; returns a skip reason or None."""
    missing = missing_tools()
    if not missing:
        return None
    if os.geteuid() != 0 or shutil.which("apt-get") is None:
        return f"missing {', '.join(missing)}; install: apt-get install --no-install-recommends {' '.join(PACKAGES)}"
    # No recommended packages: they would bring in another firmware.
    print(f"firmware: installing {' '.join(PACKAGES)}", flush=True)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    for command in (["apt-get", "update", "-qq"],
                    ["apt-get", "install", "-y", "-qq", "--no-install-recommends", *PACKAGES]):
        result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if result.returncode != 0:
            return f"'{' '.join(command)}' failed:\n{result.stdout[-2000:]}"
    missing = missing_tools()
    return f"still missing after installation: {', '.join(missing)}" if missing else None


def run_tool(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        raise ScenarioError(f"{' '.join(map(str, command))} failed: {result.stdout.strip()}")


def build_disk(path, images, files=None):
    """An MBR disk with one FAT partition at 1 MiB holding the images and the files (default: the variable files)."""
    sector = 512
    start, count = 2048, 16384  # 8 MiB partition
    entry = struct.pack("<B3sB3sII", 0, b"\xff\xff\xfe", 0x0E, b"\xff\xff\xfe", start, count)
    mbr = bytearray(sector)
    mbr[446:462] = entry
    mbr[510:512] = b"\x55\xaa"
    with open(path, "wb") as disk:
        disk.write(mbr)
        disk.truncate((start + count) * sector)
    run_tool(["mkfs.vfat", "--offset", str(start), "-n", "FWTEST", str(path), str(count * sector // 1024)])
    files_dir = path.parent / "files"
    files_dir.mkdir(exist_ok=True)
    sources = []
    for name, data in (SETUP_FILES if files is None else files).items():
        (files_dir / name).write_bytes(data)
        sources.append(files_dir / name)
    for name, image in images.items():
        shutil.copyfile(image, files_dir / name)
        sources.append(files_dir / name)
    run_tool(["mcopy", "-o", "-i", f"{path}@@{start * sector}", *map(str, sources), "::/"])


class Console:
    """U-Boot's serial console on QEMU's stdio: every command waits for the prompt first."""

    def __init__(self, disk, log_path, devices=()):
        # No VGA or network device, so that no option ROM runs: U-Boot is the only firmware.
        # `devices` adds QEMU options after the disk of the images (more disks, USB, a network card).
        command = [
            "qemu-system-x86_64", "-bios", str(UBOOT_ROM), "-accel", "tcg", "-m", "128",
            "-display", "none", "-vga", "none", "-nic", "none", "-serial", "stdio", "-monitor", "none",
            "-no-reboot", "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
            "-drive", f"if=virtio,format=raw,snapshot=on,file={disk}", *devices,
        ]
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT)
        self.text = b""  # everything the console printed
        self.mark = 0  # start of the current command's output
        self.log_path = log_path

    def read_until(self, pattern, timeout):
        """Reads until `pattern` (bytes or compiled regex) appears after the mark, or QEMU exits."""
        deadline = time.monotonic() + timeout
        while True:
            found = (pattern.search(self.text, self.mark) if isinstance(pattern, re.Pattern)
                     else self.text.find(pattern, self.mark) >= 0)
            if found:
                return True
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return False
            ready, _, _ = select.select([self.process.stdout], [], [], min(remaining, 0.2))
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 65536)
                if not chunk:
                    return False
                self.text += chunk

    def drain(self, timeout):
        """Collects what is left to read, until QEMU closes its output or `timeout` passes."""
        self.read_until(re.compile(rb"(?!)"), timeout)

    def send(self, line):
        self.mark = len(self.text)
        self.process.stdin.write(line.encode() + b"\n")
        self.process.stdin.flush()

    def output(self):
        return self.text[self.mark:].decode(errors="replace")

    def boot_to_prompt(self):
        if not self.read_until(b"Hit any key to stop autoboot", BOOT_TIMEOUT):
            raise ScenarioError("U-Boot did not reach its autoboot countdown")
        self.mark = len(self.text)
        self.process.stdin.write(b" ")
        self.process.stdin.flush()
        if not self.read_until(PROMPT, BOOT_TIMEOUT):
            raise ScenarioError("no U-Boot prompt after stopping autoboot")

    def run(self, line, must_not_contain=()):
        self.send(line)
        if not self.read_until(PROMPT, COMMAND_TIMEOUT):
            raise ScenarioError(f"no prompt after '{line}'")
        output = self.output()
        for text in must_not_contain:
            if text.lower() in output.lower():
                raise ScenarioError(f"'{line}' printed '{text}'")
        return output

    def finish(self, line, timeout):
        """Sends the last command and waits for QEMU to exit.

        Returns QEMU's exit status, "prompt" when the image returned to U-Boot's
        prompt instead, or None when nothing happened within `timeout`.
        """
        self.send(line)
        deadline = time.monotonic() + timeout
        while self.process.poll() is None and time.monotonic() < deadline:
            self.read_until(PROMPT, 0.2)
            if self.output().rstrip().endswith("=>"):
                return "prompt"
        try:
            status = self.process.wait(timeout=2)
        except subprocess.TimeoutExpired:
            return None
        self.drain(0.2)
        return status

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.drain(0)
        self.log_path.write_bytes(self.text)


def version_of(text):
    match = re.search(rb"U-Boot (\d{4}\.\d{2}\S*)", text)
    return match.group(1).decode() if match else None


def load(console, address, name):
    output = console.run(f"load virtio 0:1 0x{address:x} {name}")
    if "bytes read" not in output:
        raise ScenarioError(f"cannot load {name}: {output.strip()}")


@dataclasses.dataclass
class Result:
    passed: bool
    hung: bool  # no verdict, no exit and no prompt within the time allowed
    message: str
    version: str | None
    text: bytes


def describe(status, text):
    """The verdict QEMU's exit status and the console lines give, as one line."""
    if status is None:
        message = "the platform image neither exited QEMU nor returned"
    elif status == "prompt":
        message = "the platform image returned to the prompt without reporting through the debug-exit port"
    elif status == 0:
        message = "QEMU stopped without a verdict (a fault resets the machine, and -no-reboot ends it)"
    elif status & 1 and (status >> 1) in VERDICTS:
        message = VERDICTS[status >> 1]
    else:
        message = f"QEMU exited with status {status}"
    lines = text.decode(errors="replace").splitlines()
    details = [line.strip() for line in lines if line.startswith(("fwt-verdict:", "fwt-record:"))]
    return " | ".join([message, *details])


def run_scenario(scenario, disk, work_dir, driver_size):
    log_path = work_dir / (scenario.name.replace("/", "_") + ".log")
    console = Console(disk, log_path)
    try:
        console.boot_to_prompt()
        console.run("pci enum")
        console.run("virtio scan")
        if scenario.setup_file is not None:
            size = len(SETUP_FILES[scenario.setup_file])
            load(console, VARIABLE_ADDRESS, scenario.setup_file)
            console.run(f"setenv -e -guid {scenario.guid} -bs -rt -i 0x{VARIABLE_ADDRESS:x}:0x{size:x} Setup",
                        must_not_contain=("unable", "error", "usage"))
        # Left set, bootargs would reach the images as load options.
        console.run("setenv bootargs")
        load(console, DRIVER_ADDRESS, "DRIVER.EFI")
        if scenario.driver_first:
            console.run(f"bootefi 0x{DRIVER_ADDRESS:x}", must_not_contain=("failed", "error", "exception"))
            load(console, PLATFORM_ADDRESS, "PLATFORM.EFI")
        else:
            load(console, PLATFORM_ADDRESS, "ORCH.EFI")
        console.run(f"setenv bootargs {scenario.options(driver_size)}")
        timeout = KNOWN_ISSUE_TIMEOUT if scenario.known_issue else COMMAND_TIMEOUT
        status = console.finish(f"bootefi 0x{PLATFORM_ADDRESS:x}", timeout)
    except ScenarioError as error:
        console.close()
        return Result(False, False, str(error), version_of(console.text), console.text)
    console.close()
    verdict_seen = b"fwt-verdict: PASS" in console.text
    return Result(status == PASS_STATUS and verdict_seen, status is None and b"fwt-verdict:" not in console.text,
                  describe(status, console.text), version_of(console.text), console.text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--driver", type=Path, required=True, help="driver.efi to test")
    parser.add_argument("--platform", type=Path, required=True, help="platform.efi")
    parser.add_argument("--orchestrator", type=Path, required=True, help="orchestrator.efi")
    parser.add_argument("--work-dir", type=Path, default=Path("uboot-run"), help="disk image and console logs")
    parser.add_argument("--only", action="append", default=[], help="run only scenarios whose name contains this")
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    args = parser.parse_args()

    images = {"DRIVER.EFI": args.driver, "PLATFORM.EFI": args.platform, "ORCH.EFI": args.orchestrator}
    absent = [str(path) for path in images.values() if not path.is_file()]
    if absent:
        print(f"firmware: FAIL: images not built: {', '.join(absent)}")
        return 1
    skip_reason = ensure_tools()
    if skip_reason is not None:
        print(f"firmware: SKIPPED: {skip_reason}")
        return SKIP

    args.work_dir.mkdir(parents=True, exist_ok=True)
    disk = args.work_dir / "disk.img"
    try:
        build_disk(disk, images)
    except ScenarioError as error:
        print(f"firmware: FAIL: cannot build the disk image: {error}")
        return 1

    scenarios = [s for s in SCENARIOS if not args.only or any(part in s.name for part in args.only)]
    driver_size = args.driver.stat().st_size
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = [pool.submit(run_scenario, s, disk, args.work_dir, driver_size) for s in scenarios]
        results = [future.result() for future in futures]

    versions = {result.version for result in results if result.version}
    for version in sorted(versions):
        print(f"firmware: U-Boot {version}")
        if not version.startswith(TESTED_UBOOT):
            print(f"firmware: warning: scenarios were worked out on U-Boot {TESTED_UBOOT}")
    failed = known = 0
    for scenario, result in zip(scenarios, results):
        if scenario.known_issue and (result.hung or result.passed):
            known += 1
            outcome = "reproduced" if result.hung else "no longer reproduced: the scenario passes"
            print(f"KNOWN {scenario.name}: {scenario.known_issue}: {outcome}")
            continue
        print(f"{'PASS' if result.passed else 'FAIL'} {scenario.name}: {result.message}")
        if not result.passed:
            failed += 1
            tail = result.text.decode(errors="replace").splitlines()[-25:]
            print("    console (last lines):\n" + "\n".join("    | " + line for line in tail))
    if not versions:
        print("firmware: FAIL: no U-Boot version string seen on the console")
        failed = max(failed, 1)
    print(f"firmware: {len(scenarios)} scenarios in {time.monotonic() - started:.1f} s; logs in {args.work_dir}")
    print(f"{len(scenarios) - known - failed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
