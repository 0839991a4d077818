#!/usr/bin/env python3
"""Checks that compiling in units (VK_UNITY_BUILD=ON) changed what no function calls.

In a unity build the files of a target are compiled together, so a `using namespace`, a helper
in an anonymous namespace or an overload of one file is seen by the files after it: a call could
silently pick another function than it does when the file is compiled alone. This compares two
unoptimised builds of the same sources, one file by file and one in units: for every function of
every object file of the chosen targets, the set of symbols it calls or refers to (the object
file's relocations). Both builds must be of the same tree with the same flags but
VK_UNITY_BUILD; unoptimised (-O0), so that every call is still a call, and with
-ffunction-sections, so that a call inside one object still has a relocation. x86-64 objects.

  cmake --preset dev -B build/uc-OFF -DVK_UNITY_BUILD=OFF -DCMAKE_CXX_FLAGS=-ffunction-sections
  cmake --preset dev -B build/uc-ON -DVK_UNITY_BUILD=ON -DCMAKE_CXX_FLAGS=-ffunction-sections
  (build the libraries in both), then
  tools/unity-check.py build/uc-OFF build/uc-ON [TARGET ...]
    (default targets: every static library of the project in both trees)
  tools/unity-check.py --self-test
    (two small files compiled both ways: a call that the units turn to another function is
    reported, and the same files without that hazard give no difference)

The standard library's own inline functions are left out (the compiler emits some of them
slightly differently when it has seen more of them in one unit; nothing of ours is in them).

Exit status 0 when every function refers to the same symbols in both builds; 1 with the list of
differences.
"""
import bisect
import collections
import pathlib
import re
import struct
import subprocess
import sys

CTOR_DTOR = re.compile(r"([CD])[12]E")


def target_objects(tree: pathlib.Path, target: str):
    """The object files CMake made for `target` (file by file or in units)."""
    return sorted(p for p in tree.glob(f"**/CMakeFiles/{target}.dir/**/*.o"))


def _sections(data):
    """(name, type, offset, size, link, info, entsize) of every section of an ELF64 LE file."""
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        raise ValueError("not a 64-bit little-endian ELF object")
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
    first = struct.unpack_from("<IIQQQQIIQQ", data, shoff)
    if shnum == 0:
        shnum = first[5]
    if shstrndx == 0xFFFF:
        shstrndx = first[6]
    raw = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * shentsize) for i in range(shnum)]
    strtab = raw[shstrndx]
    names = data[strtab[4]:strtab[4] + strtab[5]]

    def name(off):
        return names[off:names.index(b"\0", off)].decode()

    return [(name(h[0]), h[1], h[4], h[5], h[6], h[7], h[9]) for h in raw]


def _references_of(path, refs):
    data = pathlib.Path(path).read_bytes()
    secs = _sections(data)
    symtab = next(i for i, sec in enumerate(secs) if sec[1] == 2)  # SHT_SYMTAB
    _, _, off, size, link, _, ent = secs[symtab]
    strs = data[secs[link][2]:secs[link][2] + secs[link][3]]
    xindex = None
    for sec in secs:
        if sec[1] == 18 and sec[4] == symtab:  # SHT_SYMTAB_SHNDX
            xindex = struct.unpack_from(f"<{sec[3] // 4}I", data, sec[2])
    symbols = []  # name, or (section,) for a section's own symbol
    functions = collections.defaultdict(list)  # section -> [(start, end, name)]
    named = collections.defaultdict(list)  # section -> [(start, end, name)]: functions and data
    for i in range(size // ent):
        st_name, st_info, _, shndx, value, sz = struct.unpack_from("<IBBHQQ", data, off + i * ent)
        name = strs[st_name:strs.index(b"\0", st_name)].decode()
        if shndx == 0xFFFF and xindex is not None:
            shndx = xindex[i]
        kind = st_info & 0xF
        # A call to a function of the same unit goes to its local alias (-fno-semantic-
        # interposition): the same function.
        name = name.removesuffix(".localalias")
        # A constructor's or destructor's complete-object and base-object forms are one function
        # in the source (and often one address, named by either).
        name = CTOR_DTOR.sub(r"\1xE", name)
        if kind == 3:  # a section's own symbol
            symbols.append((shndx,))
            continue
        symbols.append(name)
        if kind in (1, 2) and 0 < shndx < len(secs) and name:  # STT_OBJECT, STT_FUNC
            named[shndx].append((value, value + max(sz, 1), name))
        if kind == 2 and 0 < shndx < len(secs):
            functions[shndx].append((value, value + max(sz, 1), name))
            refs.setdefault(name, set())
    lookup = {}

    def symbol_at(section, offset):
        """The function or data symbol at `offset` of `section`, if one is there."""
        if section not in lookup:
            spans = sorted(named.get(section, []))
            lookup[section] = (spans, [a for a, _, _ in spans])
        spans, starts = lookup[section]
        k = bisect.bisect_right(starts, offset) - 1
        return spans[k][2] if k >= 0 and offset < spans[k][1] else None

    for sec in secs:
        if sec[1] != 4 or sec[5] not in functions:  # SHT_RELA on a section with code
            continue
        spans = sorted(functions[sec[5]])
        starts = [a for a, _, _ in spans]
        for j in range(sec[3] // sec[6]):
            r_offset, r_info, addend = struct.unpack_from("<QQq", data, sec[2] + j * sec[6])
            k = bisect.bisect_right(starts, r_offset) - 1
            if k < 0 or r_offset >= spans[k][1]:
                continue
            target = symbols[r_info >> 32]
            if isinstance(target, tuple):
                # Section and offset (the assembler's form for a local symbol): the symbol
                # there. A PC-relative field is 4 bytes before the next instruction.
                pc_relative = (r_info & 0xFFFFFFFF) in (2, 4)  # R_X86_64_PC32, PLT32
                target = symbol_at(target[0], addend + 4 if pc_relative else addend)
            # String literals and tables (no symbol of their own) sit in different places in
            # the two builds.
            if not target or target == "_GLOBAL_OFFSET_TABLE_":
                continue
            refs[spans[k][2]].add(target)


def references(objects):
    """function symbol -> set of symbols its code refers to (section-relative ones left out)."""
    refs = {}
    for o in objects:
        _references_of(o, refs)
    return refs


def libraries(tree: pathlib.Path):
    found = set()
    for d in tree.glob("**/CMakeFiles/*.dir"):
        name = d.name[:-len(".dir")]
        if (d.parent.parent / f"lib{name}.a").exists():
            found.add(name)
    return found


def demangle(names):
    names = list(names)
    if not names:
        return []
    return subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True,
                          text=True).stdout.splitlines()


# Inline functions of the libraries we build on: the compiler emits some of them slightly
# differently when a unit has seen more of them; none of our code is in them.
FOREIGN = ("std::", "__gnu_cxx::", "__gthread", "boost::", "nlohmann::")


def compare(alone, unity, targets, out=sys.stdout):
    """Prints each function whose references differ; returns (functions compared, differences)."""
    faults = 0
    functions = 0
    for target in targets:
        a_objs, u_objs = target_objects(alone, target), target_objects(unity, target)
        if not a_objs or not u_objs:
            print(f"unity-check: {target}: no object files in one of the trees", file=out)
            faults += 1
            continue
        a, u = references(a_objs), references(u_objs)
        # A function only one build emitted (an inline one the other did not need) is compared
        # through the functions that call it.
        both = sorted(fn for fn in set(a) & set(u) if a[fn] != u[fn])
        functions += len(set(a) & set(u))
        for fn, name in zip(both, demangle(both)):
            if name.startswith(FOREIGN):
                continue
            faults += 1
            print(f"{target}: {name}", file=out)
            for sym in demangle(sorted(a[fn] - u[fn])):
                print(f"    only file by file: {sym}", file=out)
            for sym in demangle(sorted(u[fn] - a[fn])):
                print(f"    only in units:     {sym}", file=out)
    return functions, faults


HAZARD_A = """namespace n { int pick(int) { return 1; } }
using namespace n;
int fromA() { return pick(0); }
"""
SAFE_A = """namespace n { int pick(int) { return 1; } }
int fromA() { return n::pick(0); }
"""
# Alone, pick(0) is ::pick(long); after HAZARD_A in one unit, n::pick(int) is the better match.
FILE_B = """int pick(long) { return 2; }
int fromB() { return pick(0); }
"""


def self_test():
    import io
    import os
    import tempfile
    cxx = os.environ.get("CXX", "c++")
    flags = ["-O0", "-ffunction-sections", "-c"]
    results = {}
    with tempfile.TemporaryDirectory(prefix="vk-unity-check-") as tmp:
        root = pathlib.Path(tmp)
        for case, file_a in (("hazard", HAZARD_A), ("safe", SAFE_A)):
            src = root / case
            src.mkdir()
            (src / "a.cpp").write_text(file_a)
            (src / "b.cpp").write_text(FILE_B)
            (src / "unit.cpp").write_text('#include "a.cpp"\n#include "b.cpp"\n')
            alone = src / "alone" / "CMakeFiles" / "t.dir"
            unity = src / "unity" / "CMakeFiles" / "t.dir"
            alone.mkdir(parents=True)
            unity.mkdir(parents=True)
            for name in ("a", "b"):
                subprocess.run([cxx, *flags, str(src / f"{name}.cpp"), "-o",
                                str(alone / f"{name}.o")], check=True)
            subprocess.run([cxx, *flags, str(src / "unit.cpp"), "-o", str(unity / "unit.o")],
                           check=True)
            text = io.StringIO()
            results[case] = (compare(src / "alone", src / "unity", ["t"], text), text.getvalue())
    (_, hazard_faults), hazard_text = results["hazard"]
    (safe_functions, safe_faults), safe_text = results["safe"]
    ok = (hazard_faults == 1 and "fromB()" in hazard_text and "n::pick(int)" in hazard_text and
          safe_faults == 0 and safe_functions >= 3)
    print(hazard_text + safe_text, end="")
    print("unity-check self-test:", "passed" if ok else "FAILED")
    return 0 if ok else 1


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    alone, unity = pathlib.Path(argv[1]), pathlib.Path(argv[2])
    targets = argv[3:] or sorted(libraries(alone) & libraries(unity))
    functions, faults = compare(alone, unity, targets)
    print(f"unity-check: {len(targets)} targets, {functions} functions, {faults} differences")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
