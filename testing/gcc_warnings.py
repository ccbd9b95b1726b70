#!/usr/bin/env python3
"""gcc's warnings over every translation unit of a build tree, cheaply.

The test command builds with clang; the game also builds with gcc, which
warns of things clang does not (a dangling else, for one). This compiles
every translation unit a gcc-configured tree lists in its
compile_commands.json (libraries, tests, tools, benchmarks, programs; with
unity builds on, the batches) with -fsyntax-only: gcc's parser and
semantic checks and their warnings, in a fraction of a build's time, with
no object written. Warnings that gcc gives only from its optimiser
(-Wmaybe-uninitialized, -Wstringop-overflow, -Warray-bounds and their kin)
need a real build and are not seen here.

    gcc_warnings.py BUILD_TREE [-j N]   # 0 when no unit gives a warning
    gcc_warnings.py --self-test         # a planted dangling else is found
"""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys
import tempfile

# Headers the build makes before it compiles what includes them, given as
# stand-ins of the same shape where the tree has not been built.
GENERATED = {
    "race/generated/game_data_digest.h": "#pragma once\nstatic const char game_data_digest[] = \"\";\n"
                                         "static const char stock_parts_stored_digest[] = \"\";\n",
}
# Flags that name an output: no file is written in a syntax check.
OUTPUT_FLAGS = {"-o", "-MF", "-MT", "-MQ"}
OUTPUT_SWITCHES = {"-MD", "-MMD", "-c"}


def syntax_command(entry):
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out, skip = [], False
    for w in words:
        if skip:
            skip = False
            continue
        if w in OUTPUT_FLAGS:
            skip = True
            continue
        if w in OUTPUT_SWITCHES:
            continue
        out.append(w)
    # A launcher (ccache) before the compiler would cache nothing useful.
    while out and os.path.basename(out[0]) == "ccache":
        out.pop(0)
    return out + ["-fsyntax-only"]


def check_unit(entry):
    r = subprocess.run(syntax_command(entry), cwd=entry["directory"], capture_output=True, text=True)
    said = r.stderr.strip()
    failed = r.returncode != 0 or "warning:" in said or "error:" in said
    return entry["file"], failed, said


def check(tree, jobs):
    with open(os.path.join(tree, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    for rel, text in GENERATED.items():
        path = os.path.join(tree, rel)
        if not os.path.exists(path):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    # Only gcc's units: a tree configured with another compiler checks nothing here.
    entries = [e for e in entries if "g++" in os.path.basename(syntax_command(e)[0])
               or os.path.basename(syntax_command(e)[0]).startswith("gcc")]
    # A file built into several programs (the tests' shared main) says the
    # same thing each time: once is enough.
    seen = set()
    entries = [e for e in entries if not (e["file"] in seen or seen.add(e["file"]))]
    if not entries:
        print(f"{tree}: no unit compiled by gcc in compile_commands.json")
        return 2
    faults = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for name, failed, said in pool.map(check_unit, entries):
            if failed:
                faults += 1
                print(said or f"{name}: the compiler failed")
    if faults:
        print(f"gcc warns in {faults} of {len(entries)} translation units")
        return 1
    print(f"gcc gives no warning in any of {len(entries)} translation units")
    return 0


def self_test():
    with tempfile.TemporaryDirectory() as tree:
        source = os.path.join(tree, "planted.cpp")
        with open(source, "w", encoding="utf-8") as f:
            f.write("int f(int a, int b) {\n  if (a)\n    if (b) return 1;\n    else return 2;\n  return 0;\n}\n")
        clean = os.path.join(tree, "clean.cpp")
        with open(clean, "w", encoding="utf-8") as f:
            f.write("int g(int a) { return a + 1; }\n")
        entries = [{"directory": tree, "file": p, "command": f"/usr/bin/g++ -Wall -Wextra -c {p} -o {p}.o"}
                   for p in (source, clean)]
        with open(os.path.join(tree, "compile_commands.json"), "w", encoding="utf-8") as f:
            json.dump(entries, f)
        results = {os.path.basename(name): failed for name, failed, _ in map(check_unit, entries)}
        written = [n for n in os.listdir(tree) if n.endswith(".o")]
    if results != {"planted.cpp": True, "clean.cpp": False} or written:
        print("gcc warning check missed the planted dangling else, or blamed a clean unit, or wrote a file:",
              results, written)
        return 1
    print("gcc warning check finds a planted dangling else and passes a clean unit")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if argv[1:] in (["--help"], ["-h"]):
        print(__doc__)
        return 0
    args = argv[1:]
    jobs = os.cpu_count() or 1
    if len(args) == 3 and args[1] == "-j":
        jobs = int(args[2])
        args = args[:1]
    if len(args) != 1:
        print(__doc__)
        return 2
    if not os.path.isfile(os.path.join(args[0], "compile_commands.json")):
        print(f"gcc warning check: no compile_commands.json in '{args[0]}' (configure it with gcc first)", file=sys.stderr)
        return 2
    return check(args[0], jobs)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
