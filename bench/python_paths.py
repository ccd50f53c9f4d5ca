#!/usr/bin/env python3
"""to_binary and to_text through the fwtools module on a 10,000-node path, per node, against the C++ library's
TextToPath and RenderPath (default options) on the same path, measured in the same run by bench_paths.

    PYTHONPATH=build/release/python python3 bench/python_paths.py build/release/bench/bench_paths

Each side keeps its fastest repetition; the goal is the module within 3x of the library."""

import json
import subprocess
import sys
import tempfile
import time
import warnings

import fwtools

NODES = 10000
REPETITIONS = 9
# bench/paths.cpp's path: these nodes in turn, an instance separator before every 50th.
PATTERN = ["Pci(0x1C,0x0)", "Ctrl(0x1)", "MemoryMapped(0xB,0xFED00000,0xFED003FF)", "BMC(0x1,0xCA2)",
           "Path(0x3,0x20,12AB34CD)"]


def path_text(nodes):
    text = []
    for index in range(nodes):
        if index:
            text.append("," if index % 50 == 0 else "/")
        text.append(PATTERN[index % len(PATTERN)])
    return "".join(text)


def module_per_node(call, argument):
    """The fastest repetition's time per node, in ns; each repetition runs for at least 0.2 s."""
    count, start = 0, time.perf_counter()
    while time.perf_counter() - start < 0.05:
        call(argument)
        count += 1
    best = float("inf")
    for _ in range(REPETITIONS):
        start = time.perf_counter()
        for _ in range(count * 4):
            call(argument)
        best = min(best, (time.perf_counter() - start) / (count * 4))
    return best * 1e9 / NODES


def library_per_node(bench_paths):
    """bench_paths' fastest repetition of TextToBinary and BinaryToText at 10,000 nodes, per node, in ns."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([bench_paths, f"--benchmark_filter=^(TextToBinary|BinaryToText)/{NODES}/",
                        f"--benchmark_out={out.name}", "--benchmark_out_format=json"],
                       check=True, stdout=subprocess.DEVNULL)
        runs = json.load(open(out.name, encoding="utf-8"))["benchmarks"]
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
    fastest = {}
    for run in runs:
        if run.get("run_type") == "iteration":
            name = run["name"].split("/")[0]
            time_ns = run["real_time"] * scale[run["time_unit"]]
            fastest[name] = min(fastest.get(name, float("inf")), time_ns)
    return {name: value / NODES for name, value in fastest.items()}


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: python_paths.py BENCH_PATHS")
    text = path_text(NODES)
    with warnings.catch_warnings():
        warnings.simplefilter("error", fwtools.LossWarning)  # the path must convert without a loss
        data = fwtools.to_binary(text)
        if fwtools.to_text(data) != text:
            sys.exit("python_paths: the benchmark path does not survive the round trip")
        module = {"TextToBinary": module_per_node(fwtools.to_binary, text),
                  "BinaryToText": module_per_node(fwtools.to_text, data)}
    library = library_per_node(sys.argv[1])
    print(f"\n{'module at 10,000 nodes':<28} {'ns per node':>12} {'C++ library':>12} {'ratio':>8} {'goal':>5} {'met':>4}")
    for name, call in [("TextToBinary", "fwtools.to_binary"), ("BinaryToText", "fwtools.to_text")]:
        ratio = module[name] / library[name]
        print(f"{call:<28} {module[name]:12.1f} {library[name]:12.1f} {ratio:7.2f}x {'3x':>5} "
              f"{'yes' if ratio <= 3 else 'no':>4}")


if __name__ == "__main__":
    main()
