#!/usr/bin/env python3
"""The include rule of the source tree, checked.

Every file of the tree, tests, tools and programs included, includes only
headers of its own folder or of a folder below it:
- a library folder (`bk_library(NAME deps...)` in its CMakeLists.txt) has
  below it the libraries it links, directly or through the libraries those
  link (read from the `bk_library` lines, so a change of links elsewhere
  keeps the check right);
- a program folder (program/, bench/, fuzz/, tools/NAME/) has below it every
  library its CMakeLists.txt names (bk_...) and what those link, and the
  folders named for it in PROGRAM_EXTRAS;
- testing/, the tests' shared support, sits below everything: it includes
  no folder of the game, and every test may include it.
No folders include each other in a loop of any length, and no modules of
the libraries do, inside one folder or across folders: x.h and x.cpp count
as one module, and one includes another when any of its parts includes the
other's header (tests left out: a test may include what it tests from
anywhere in its folder).
An include counts whether it is written "folder/x.h" or <folder/x.h>: the
tree's root is on the include path, so the compiler finds either in the
tree. One in angle brackets whose file is not in the tree is the system's
(<net/if.h> beside our net/).

    include_check.py SOURCE_ROOT   # 0 when the tree keeps the rule
    include_check.py --self-test   # plants each kind of fault in a small
                                   # tree and fails unless all are found
"""
import argparse
import os
import re
import sys
import tempfile

LIBRARY_LINE = re.compile(r"^\s*bk_library\(\s*(\w+)([^)]*)\)", re.M)
LIBRARY_NAME = re.compile(r"\bbk_(\w+)")
INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)', re.M)
SOURCE_ENDINGS = (".h", ".cpp", ".c")
GROUND = "testing"
# Headers a program takes from another program's folder, with the reason.
PROGRAM_EXTRAS = {
    # bkdata writes the fuzz targets' seeds in the targets' own framing.
    "tools/bkdata": {"fuzz"},
}


def is_test_file(name):
    return name.endswith("_test.cpp") or name.endswith("_gltest.cpp") or "test_support" in name


def read_libraries(root):
    """{folder: set of folders it links directly}, for each library folder."""
    links = {}
    for folder in sorted(os.listdir(root)):
        cmake = os.path.join(root, folder, "CMakeLists.txt")
        if not os.path.isfile(cmake):
            continue
        with open(cmake, encoding="utf-8") as f:
            m = LIBRARY_LINE.search(f.read())
        if not m or m.group(1) != folder:
            continue
        links[folder] = {d[3:] for d in m.group(2).split() if d.startswith("bk_")}
    return links


def program_folders(root, libraries):
    """{folder: libraries named in its CMakeLists.txt} for the program folders:
    those with a CMakeLists.txt and sources that are no library folder."""
    programs = {}
    candidates = []
    for top in sorted(os.listdir(root)):
        if top == GROUND or top in libraries or top.startswith(".") or top == "build":
            continue
        path = os.path.join(root, top)
        if not os.path.isdir(path):
            continue
        candidates.append(top)
        candidates.extend(top + "/" + sub for sub in sorted(os.listdir(path))
                          if os.path.isfile(os.path.join(path, sub, "CMakeLists.txt")))
    for folder in candidates:
        cmake = os.path.join(root, folder, "CMakeLists.txt")
        if not os.path.isfile(cmake):
            continue
        with open(cmake, encoding="utf-8") as f:
            named = {n for n in LIBRARY_NAME.findall(f.read()) if n in libraries}
        programs[folder] = named
    return programs


def reachable(links):
    closure = {}
    for folder in links:
        seen, todo = set(), list(links[folder])
        while todo:
            d = todo.pop()
            if d in seen:
                continue
            seen.add(d)
            todo.extend(links.get(d, ()))
        closure[folder] = seen
    return closure


def folder_of(rel, folders):
    """The longest known folder that holds rel (a path with /)."""
    parts = rel.split("/")
    for n in range(len(parts) - 1, 0, -1):
        f = "/".join(parts[:n])
        if f in folders:
            return f
    return None


def source_files(root, folders):
    """(relative path, folder) of every C and C++ source in a known folder."""
    for folder in sorted(folders):
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            rel_base = os.path.relpath(base, root)
            # A program folder inside this one is checked as its own.
            dirs[:] = sorted(d for d in dirs if (rel_base + "/" + d).replace("./", "") not in folders)
            for name in sorted(files):
                if name.endswith(SOURCE_ENDINGS):
                    yield os.path.relpath(os.path.join(base, name), root), folder


def check(root):
    libraries = read_libraries(root)
    closure = reachable(libraries)
    programs = program_folders(root, libraries)
    below = {f: set(closure[f]) for f in libraries}
    for folder, named in programs.items():
        seen = set(named)
        for n in named:
            seen |= closure[n]
        below[folder] = seen | PROGRAM_EXTRAS.get(folder, set())
    folders = set(below) | {GROUND}
    below[GROUND] = set()
    faults = []
    folder_edges = {}  # folder -> {included folder: first place}
    module_edges = {}  # "folder/stem" -> {"folder/stem" it includes: first place}
    for rel, folder in source_files(root, folders):
        stem = os.path.splitext(os.path.basename(rel))[0]
        test = is_test_file(os.path.basename(rel))
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for m in INCLUDE_LINE.finditer(text):
            quoted = m.group(1) is not None
            target = m.group(1) if quoted else m.group(2)
            if "/" not in target:
                continue  # beside the file, generated by the build or the system's
            place = f"{rel}:{text.count(chr(10), 0, m.start(1 if quoted else 2)) + 1}"
            into = folder_of(target, folders)
            if into is None:
                continue  # a system or generated header
            if not quoted and not os.path.isfile(os.path.join(root, target)):
                continue  # the system's, under a name one of our folders shares
            if folder in libraries and into in libraries and not test:
                module = folder + "/" + stem
                other = os.path.splitext(target)[0]
                if other != module:
                    module_edges.setdefault(module, {}).setdefault(other, place)
            if into == folder:
                continue
            folder_edges.setdefault(folder, {}).setdefault(into, place)
            if into == GROUND and folder != GROUND and (test or folder not in libraries):
                continue
            if into not in below[folder]:
                faults.append(f"{place}: includes {target}, but {into} is not below {folder}")
    for loop in loops(folder_edges):
        steps = " -> ".join(f + "/" for f in loop + [loop[0]])
        places = ", ".join(folder_edges[a][b] for a, b in zip(loop, loop[1:] + loop[:1]))
        faults.append(f"folders include each other in a loop: {steps} ({places})")
    for loop in loops(module_edges):
        steps = " -> ".join(loop + [loop[0]])
        places = ", ".join(module_edges[a][b] for a, b in zip(loop, loop[1:] + loop[:1]))
        faults.append(f"modules include each other in a loop: {steps} ({places})")
    return faults


def loops(edges):
    """One loop through each group of nodes that reach each other (a strongly
    connected component of two or more), as a list of nodes starting at the
    group's first by name; the rest of a group is found again once the loop
    shown is broken."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(v):  # Tarjan's algorithm
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = set()
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.add(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(group)

    sys.setrecursionlimit(max(sys.getrecursionlimit(), 10000))
    for v in sorted(edges):
        if v not in index:
            visit(v)
    found = []
    for group in groups:
        start = min(group)
        # The shortest way back to the start, inside the group.
        back = {start: None}
        todo = [start]
        path = None
        while todo and path is None:
            nxt = []
            for v in todo:
                for w in sorted(edges.get(v, ())):
                    if w == start:
                        path = [v]
                        while back[path[-1]] is not None:
                            path.append(back[path[-1]])
                        path.reverse()
                        break
                    if w in group and w not in back:
                        back[w] = v
                        nxt.append(w)
                if path is not None:
                    break
            todo = nxt
        found.append(path)
    return sorted(found)


def self_test():
    cases = [
        ("upward includes and loops of two", {
            "low/CMakeLists.txt": "bk_library(low)\n",
            "low/a.h": "#pragma once\n",
            "low/a.cpp": '#include "low/a.h"\n#include "low/b.h"\n',
            "low/b.h": "#pragma once\n",
            "low/b.cpp": '#include "low/b.h"\n#include "low/a.h"\n',
            "low/c.cpp": '#include "high/h.h"\n',
            "low/c_test.cpp": '#include "testing/t.h"\n#include "tools/run/r.h"\n',
            "high/CMakeLists.txt": "bk_library(high bk_low)\n",
            "high/h.h": '#pragma once\n#include "low/a.h"\n',
            "high/h_test.cpp": '#include "high/h.h"\n#include "testing/t.h"\n',
            "testing/t.h": '#pragma once\n#include "low/a.h"\n',
            "tools/run/CMakeLists.txt": "add_executable(run r.cpp)\ntarget_link_libraries(run PRIVATE bk_high)\n",
            "tools/run/r.h": "#pragma once\n",
            "tools/run/r.cpp": '#include "tools/run/r.h"\n#include "low/a.h"\n#include "testing/t.h"\n',
        }, [
            "low/c.cpp:1: includes high/h.h, but high is not below low",
            "low/c_test.cpp:2: includes tools/run/r.h, but tools/run is not below low",
            "testing/t.h:2: includes low/a.h, but low is not below testing",
            # high, low, testing and tools/run all reach each other: one loop
            # is shown, the shortest through the first by name.
            "folders include each other in a loop: high/ -> low/ -> high/ (high/h.h:2, low/c.cpp:1)",
            "modules include each other in a loop: low/a -> low/b -> low/a (low/a.cpp:2, low/b.cpp:2)",
        ]),
        ("three modules of one folder", {
            "low/CMakeLists.txt": "bk_library(low)\n",
            "low/x.h": "#pragma once\n",
            "low/x.cpp": '#include "low/x.h"\n#include "low/y.h"\n',
            "low/y.h": "#pragma once\n",
            "low/y.cpp": '#include "low/y.h"\n#include "low/z.h"\n',
            "low/z.h": "#pragma once\n#include <cstdint>\n",
            "low/z.cpp": '#include "low/z.h"\n\n#include "low/x.h"\n',
            # A test may include any module of its folder.
            "low/x_test.cpp": '#include "low/z.h"\n#include "low/x.h"\n',
        }, [
            "modules include each other in a loop: low/x -> low/y -> low/z -> low/x (low/x.cpp:2, low/y.cpp:2, low/z.cpp:3)",
        ]),
        ("three folders, each link downward", {
            "a/CMakeLists.txt": "bk_library(a)\n",
            "a/a.h": "#pragma once\n",
            "a/a.cpp": '#include "a/a.h"\n#include "c/c.h"\n',
            "b/CMakeLists.txt": "bk_library(b bk_a)\n",
            "b/b.h": '#pragma once\n#include "a/a.h"\n',
            "c/CMakeLists.txt": "bk_library(c bk_b)\n",
            "c/c.h": '#pragma once\n#include "b/b.h"\n',
        }, [
            "a/a.cpp:2: includes c/c.h, but c is not below a",
            "folders include each other in a loop: a/ -> c/ -> b/ -> a/ (a/a.cpp:2, c/c.h:2, b/b.h:2)",
            "modules include each other in a loop: a/a -> c/c -> b/b -> a/a (a/a.cpp:2, c/c.h:2, b/b.h:2)",
        ]),
        ("includes written in angle brackets", {
            "low/CMakeLists.txt": "bk_library(low)\n",
            "low/a.h": "#pragma once\n",
            # high/if.h is not in the tree: the system's, as <net/if.h> is.
            "low/a.cpp": "#include <low/a.h>\n#include <vector>\n#include <high/if.h>\n#include <high/h.h>\n",
            "high/CMakeLists.txt": "bk_library(high bk_low)\n",
            "high/h.h": "#pragma once\n#include <low/a.h>\n",
        }, [
            "low/a.cpp:4: includes high/h.h, but high is not below low",
            "folders include each other in a loop: high/ -> low/ -> high/ (high/h.h:2, low/a.cpp:4)",
            "modules include each other in a loop: high/h -> low/a -> high/h (high/h.h:2, low/a.cpp:4)",
        ]),
    ]
    failed = 0
    for name, planted, want in cases:
        with tempfile.TemporaryDirectory() as root:
            for rel, text in planted.items():
                os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
                with open(os.path.join(root, rel), "w", encoding="utf-8") as f:
                    f.write(text)
            faults = check(root)
        if sorted(faults) != sorted(want):
            print(f"{name}: include check missed a planted fault or found one not planted:", *faults, sep="\n  ")
            failed = 1
    if not failed:
        print("include check finds every planted upward include, quoted or in angle brackets, and every planted "
              "loop of folders or modules")
    return failed


def main(argv):
    parser = argparse.ArgumentParser(prog="include_check.py", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("source_root", nargs="?", help="the tree to check")
    parser.add_argument("--self-test", action="store_true", help="check the check on planted faults")
    args = parser.parse_args(argv[1:])
    if args.self_test:
        if args.source_root is not None:
            parser.error("--self-test takes no source root")
        return self_test()
    if args.source_root is None:
        parser.error("a source root to check, or --self-test")
    if not os.path.isdir(args.source_root):
        parser.error(f"{args.source_root}: no such folder")
    faults = check(args.source_root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) break the rule")
        return 1
    print("every include runs downward, tests, tools and programs included; no folders and no modules "
          "include each other in a loop")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
