#!/usr/bin/env python3
"""Fails on an #include that the layer table of docs/ARCHITECTURE.md forbids.

The table (the one whose header is "| layer | may include |") has one row per layer folder, bottom
up, and says which other layers the folder's C++ may include; "—" means none. Its rows, in order,
are the VK_LAYERS list of the top CMakeLists.txt (engine/sdl included), and a layer may include
only layers above it in the table. Two more rules come from the same table:
  - the row `game_model` stands for the sources of the `game_model` library (game/CMakeLists.txt)
    and their headers: they include the standard library and each other only;
  - the row `engine/core` includes no SDL header.
tests/ and bench/ may include every layer and are not read.

    scripts/check-layers.py [ROOT]
    scripts/check-layers.py --self-test     (the checker catches the faults it is for)
"""
import os
import re
import shutil
import sys
import tempfile

SOURCE_EXT = (".cpp", ".h", ".hpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def layer_table(text):
    """[(layer, [allowed layers])] in the table's order."""
    lines = text.split("\n")
    for i, line in enumerate(lines):
        cells = [c.strip().lower() for c in line.strip().strip("|").split("|")]
        if len(cells) >= 2 and cells[0] == "layer" and cells[1] == "may include":
            rows = []
            for row in lines[i + 2:]:
                if not row.strip().startswith("|"):
                    break
                cells = [c.strip() for c in row.strip().strip("|").split("|")]
                name = re.findall(r'`([^`]+)`', cells[0])
                if not name:
                    raise SystemExit(f"check-layers: a row without a layer: {row}")
                rows.append((name[0], re.findall(r'`([^`]+)`', cells[1])))
            return rows
    raise SystemExit("check-layers: no '| layer | may include |' table in docs/ARCHITECTURE.md")


def cmake_layers(text):
    """VK_LAYERS with every optional layer in: its set(), then its list(INSERT) in order, an index
    found with list(FIND VK_LAYERS ...) and moved on with math(EXPR ...) as the file does."""
    m = re.search(r'set\(VK_LAYERS\s+([^)]*)\)', text)
    if not m:
        raise SystemExit("check-layers: no set(VK_LAYERS ...) in CMakeLists.txt")
    layers = m.group(1).split()
    variables = {}
    command = re.compile(r'list\(FIND\s+VK_LAYERS\s+(\S+)\s+(\w+)\)'
                         r'|math\(EXPR\s+(\w+)\s+"\$\{(\w+)\}\s*\+\s*(\d+)"\)'
                         r'|list\(INSERT\s+VK_LAYERS\s+(\S+)\s+([^)]*)\)')
    for c in command.finditer(text, m.end()):
        if c.group(1):
            variables[c.group(2)] = layers.index(c.group(1)) if c.group(1) in layers else -1
        elif c.group(3):
            variables[c.group(3)] = variables.get(c.group(4), 0) + int(c.group(5))
        else:
            where = c.group(6)
            index = variables.get(where[2:-1], 0) if where.startswith("${") else int(where)
            layers[index:index] = c.group(7).split()
    return layers


def model_files(root):
    text = read(os.path.join(root, "game", "CMakeLists.txt"))
    m = re.search(r'vk_library\(game_model\s+SOURCES\s+([^)]*?)(?:\s+(?:PUBLIC_DEPS|DEPS)\b[^)]*)?\)',
                  text, re.S)
    if not m:
        raise SystemExit("check-layers: no vk_library(game_model SOURCES ...) in game/CMakeLists.txt")
    files = set()
    for src in m.group(1).split():
        base = "game/" + os.path.splitext(src)[0]
        files.add(base + ".cpp")
        if os.path.exists(os.path.join(root, base + ".h")):
            files.add(base + ".h")
    return files


def layer_of(path, layers):
    best = None
    for layer in layers:
        if path == layer or path.startswith(layer + "/"):
            if best is None or len(layer) > len(best):
                best = layer
    return best


def faults_in(root):
    rows = layer_table(read(os.path.join(root, "docs", "ARCHITECTURE.md")))
    faults = []
    order = [name for name, _ in rows if name != "game_model"]
    wanted = cmake_layers(read(os.path.join(root, "CMakeLists.txt")))
    if order != wanted:
        faults.append(f"docs/ARCHITECTURE.md: the layer table lists {' '.join(order)}; "
                      f"VK_LAYERS is {' '.join(wanted)}")
    allowed = {}
    for i, (name, may) in enumerate(rows):
        below = {n for n, _ in rows[:i]}
        for m in may:
            if m not in below:
                faults.append(f"docs/ARCHITECTURE.md: {name} may include {m}, which is not "
                              f"below it in the layer table")
        allowed[name] = set(may)
    layers = [n for n in order]
    model = model_files(root)
    model_headers = {f for f in model if f.endswith(".h")}
    for layer in layers:
        top = os.path.join(root, layer)
        for d, dirs, names in os.walk(top):
            dirs.sort()
            for n in sorted(names):
                if not n.endswith(SOURCE_EXT):
                    continue
                path = os.path.relpath(os.path.join(d, n), root).replace(os.sep, "/")
                own = layer_of(path, layers)
                if own != layer:
                    continue  # a nested layer (engine/sdl under engine) is read on its own
                text = read(os.path.join(root, path))
                for m in INCLUDE.finditer(text):
                    kind, inc = m.group(1), m.group(2)
                    line = text.count("\n", 0, m.start()) + 1
                    where = f"{path}:{line}: #include {kind}{inc}{'>' if kind == '<' else kind}"
                    if path in model:
                        if kind == '"' and inc not in model_headers:
                            faults.append(f"{where}: the match model includes only the standard "
                                          f"library and its own headers")
                        elif kind == "<" and not re.fullmatch(r'[a-z_]+', inc):
                            faults.append(f"{where}: the match model includes only the standard "
                                          f"library")
                        continue
                    if kind == "<":
                        if layer == "engine/core" and inc.upper().startswith("SDL"):
                            faults.append(f"{where}: engine/core includes no SDL header")
                        continue
                    target = layer_of(inc, layers)
                    if target is None or target == layer:
                        continue
                    if target not in allowed.get(layer, set()):
                        faults.append(f"{where}: {layer} may not include {target}")
    return faults


def self_test():
    """Each fault planted in a copy of the tree is reported; the copy without it is clean."""
    real = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    plants = [
        ("ui/Planted.h", '#include "platform/AdsManager.h"\n', "ui may not include platform"),
        ("game/Rules.h", '#include "engine/core/Node.h"\n', "the match model includes only"),
        ("game/Match.cpp", "#include <SDL.h>\n", "the match model includes only"),
        ("engine/core/Planted.cpp", "#include <SDL.h>\n", "engine/core includes no SDL"),
        ("engine/core/Planted.h", '#include "table/TableActions.h"\n',
         "engine/core may not include table"),
    ]
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        for top in ["docs", "CMakeLists.txt"] + [l for l in cmake_layers(
                read(os.path.join(real, "CMakeLists.txt")))]:
            src = os.path.join(real, top)
            if os.path.isdir(src):
                shutil.copytree(src, os.path.join(tmp, top), dirs_exist_ok=True,
                                ignore=shutil.ignore_patterns("*.png"))
            elif os.path.exists(src):
                os.makedirs(os.path.dirname(os.path.join(tmp, top)), exist_ok=True)
                shutil.copy(src, os.path.join(tmp, top))
        clean = faults_in(tmp)
        if clean:
            print("check-layers self-test: the tree itself has faults:\n  " + "\n  ".join(clean))
            return 1
        for path, line, expected in plants:
            full = os.path.join(tmp, path)
            before = read(full) if os.path.exists(full) else None
            with open(full, "w", encoding="utf-8") as f:
                f.write(line + (before or ""))
            found = faults_in(tmp)
            if not any(expected in x for x in found):
                print(f"check-layers self-test: {path} with {line.strip()} was not reported "
                      f"({found})")
                failed += 1
            if before is None:
                os.remove(full)
            else:
                with open(full, "w", encoding="utf-8") as f:
                    f.write(before)
        # A layer table out of step with VK_LAYERS.
        arch = os.path.join(tmp, "docs", "ARCHITECTURE.md")
        text = read(arch)
        swapped = re.sub(r'set\(VK_LAYERS (\S+) (\S+)', r'set(VK_LAYERS \2 \1',
                         read(os.path.join(tmp, "CMakeLists.txt")), count=1)
        with open(os.path.join(tmp, "CMakeLists.txt"), "w", encoding="utf-8") as f:
            f.write(swapped)
        if not any("VK_LAYERS is" in x for x in faults_in(tmp)):
            print("check-layers self-test: a layer table out of step with VK_LAYERS passed")
            failed += 1
        del text
    if failed:
        return 1
    print(f"check-layers self-test: {len(plants) + 1} planted faults reported")
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(
        os.path.dirname(os.path.abspath(__file__)))
    found = faults_in(root)
    for line in found:
        print(line)
    if found:
        print(f"check-layers: {len(found)} include(s) against the layer table of "
              f"docs/ARCHITECTURE.md")
        return 1
    print("check-layers: every #include keeps to the layer table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
