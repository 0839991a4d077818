#!/usr/bin/env python3
"""Checks that compiling in units (VK_UNITY_BUILD=ON) changed what no function calls.

In a unity build the files of a target are compiled together, so a `using namespace`, a helper
in an anonymous namespace or an overload of one file is seen by the files after it: a call could
silently pick another function than it does when the file is compiled alone. This compares two
unoptimised builds of the same sources, one file by file and one in units: for every function of
every object file of the chosen targets, the set of symbols it calls or refers to (the object
file's relocations). Both builds must be of the same tree with the same flags but
VK_UNITY_BUILD; unoptimised (-O0), so that every call is still a call.

  tools/unity-check.py FILE_BY_FILE_TREE UNITY_TREE [TARGET ...]
    (default targets: every static library of the project in both trees)

Exit status 0 when every function refers to the same symbols in both builds; 1 with the list of
differences.
"""
import collections
import pathlib
import re
import subprocess
import sys

FUNC = re.compile(r"^[0-9a-f]+ <(.+)>:$")
RELOC = re.compile(r"^\s*[0-9a-f]+: R_\S+\s+(\S+)$")
ADDEND = re.compile(r"[+-]0x[0-9a-f]+$")


def target_objects(tree: pathlib.Path, target: str):
    """The object files CMake made for `target` (file by file or in units)."""
    return sorted(p for p in tree.glob(f"**/CMakeFiles/{target}.dir/**/*.o"))


def references(objects):
    """function symbol -> set of symbols its code refers to (section-relative ones left out)."""
    refs = collections.defaultdict(set)
    for chunk in range(0, len(objects), 50):
        out = subprocess.run(["objdump", "-dr", "--no-show-raw-insn", "-w",
                              *map(str, objects[chunk:chunk + 50])],
                             check=True, capture_output=True, text=True).stdout
        current = None
        for line in out.splitlines():
            m = FUNC.match(line)
            if m:
                current = m.group(1)
                refs.setdefault(current, set())
                continue
            m = RELOC.match(line)
            if m and current is not None:
                sym = ADDEND.sub("", m.group(1))
                # String literals and tables: where they sit differs between the builds.
                if sym.startswith(".") or sym.startswith("_GLOBAL_OFFSET_TABLE_"):
                    continue
                refs[current].add(sym)
    return refs


def libraries(tree: pathlib.Path):
    return {p.parent.name[:-len(".dir")] for p in tree.glob("**/CMakeFiles/*.dir")
            if (p.parent.parent / f"lib{p.parent.name[:-len('.dir')]}.a").exists()}


def demangle(names):
    names = list(names)
    if not names:
        return []
    return subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True,
                          text=True).stdout.splitlines()


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    alone, unity = pathlib.Path(argv[1]), pathlib.Path(argv[2])
    targets = argv[3:] or sorted(libraries(alone) & libraries(unity))
    faults = 0
    functions = 0
    for target in targets:
        a_objs, u_objs = target_objects(alone, target), target_objects(unity, target)
        if not a_objs or not u_objs:
            print(f"unity-check: {target}: no object files in one of the trees", file=sys.stderr)
            faults += 1
            continue
        a, u = references(a_objs), references(u_objs)
        functions += len(a)
        for fn in sorted(set(a) | set(u)):
            if fn not in a or fn not in u:
                # A function only one build has (an inline one neither build needed to emit in
                # the other) matters only if something in the other build refers to it.
                continue
            if a[fn] != u[fn]:
                faults += 1
                name = demangle([fn])[0]
                print(f"{target}: {name}")
                for s in demangle(sorted(a[fn] - u[fn])):
                    print(f"    only file by file: {s}")
                for s in demangle(sorted(u[fn] - a[fn])):
                    print(f"    only in units:     {s}")
        # Something that only one build refers to at all.
        a_all = set().union(*a.values()) if a else set()
        u_all = set().union(*u.values()) if u else set()
        defined_a, defined_u = set(a), set(u)
        for s in sorted((u_all - a_all) & (defined_u - defined_a)):
            faults += 1
            print(f"{target}: refers to {demangle([s])[0]} only in units")
    print(f"unity-check: {len(targets)} targets, {functions} functions, {faults} differences")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
