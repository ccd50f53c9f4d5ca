"""The fwtools module's suite: ctest runs it with PYTHONPATH at the built module, FWT_DEVPATH naming the
devpath program whose results the module must give, and FWT_SOURCE_DIR the source tree."""

import json
import os
import subprocess
from pathlib import Path

import pytest

SOURCE = Path(os.environ.get("FWT_SOURCE_DIR", Path(__file__).resolve().parents[2]))
EXAMPLES = SOURCE / "examples"


def corpus():
    """examples/paths.txt: each line's text, without its "=> PRINTED" part."""
    lines = (EXAMPLES / "paths.txt").read_text(encoding="utf-8").splitlines()
    return [line.split(" => ")[0] for line in lines if line and not line.startswith("#")]


@pytest.fixture(scope="session")
def devpath():
    """Runs the devpath program with --json and returns its document and exit status."""
    program = os.environ.get("FWT_DEVPATH")
    if not program:
        pytest.skip("FWT_DEVPATH is not set (ctest sets it)")

    def run(*args, stdin=None):
        done = subprocess.run([program, *map(str, args), "--json"], input=stdin, capture_output=True, check=False)
        return json.loads(done.stdout) if done.stdout else None, done.returncode

    return run
