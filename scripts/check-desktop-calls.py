#!/usr/bin/env python3
"""Fails when a desktop-only call lives outside the desktop layer (engine/sdl, app/desktop).

The phone has no environment variables worth reading, no XDG folders, no home directory and no
/tmp: the writable folder and the language come from the host. Looked for in the C++ sources of
the game and the engine (comments and string contents of comments are ignored):
getenv / secure_getenv / environ, the XDG variables, the passwd database, /tmp and the temporary
folder functions, and the locale variables.

    scripts/check-desktop-calls.py [ROOT]
    scripts/check-desktop-calls.py --self-test
"""
import os
import re
import sys
import tempfile

ALLOWED = ("engine/sdl/", "app/desktop/")
SKIPPED = ("tests/", "bench/", "tools/", "build/", "android/", ".git/")
# Known places, each to move into the desktop layer; an entry is (file, text of the line).
KNOWN = []
PATTERNS = [
    (re.compile(r'\b(secure_)?getenv\s*\('), "reads the environment"),
    (re.compile(r'\benviron\b'), "reads the environment"),
    (re.compile(r'XDG_[A-Z_]+'), "uses an XDG folder"),
    (re.compile(r'\bgetpw(uid|nam)(_r)?\s*\('), "looks up the home directory"),
    (re.compile(r'"/tmp\b'), "uses /tmp"),
    (re.compile(r'\b(temp_directory_path|tmpnam|tmpfile|mkstemp|mkdtemp)\s*\('),
     "uses the temporary folder"),
    (re.compile(r'"(LANG|LANGUAGE|LC_ALL|LC_MESSAGES)"'), "reads a locale variable"),
    (re.compile(r'\bsetlocale\s*\('), "reads the C locale"),
]


def strip_comments(text):
    text = re.sub(r'/\*.*?\*/', lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r'//[^\n]*', "", text)


def faults_in(root):
    found = []
    for d, dirs, names in os.walk(root):
        rel_dir = os.path.relpath(d, root).replace(os.sep, "/")
        rel_dir = "" if rel_dir == "." else rel_dir + "/"
        dirs[:] = [x for x in dirs if not (rel_dir + x + "/").startswith(SKIPPED)]
        if rel_dir.startswith(ALLOWED):
            continue
        for n in sorted(names):
            if not n.endswith((".cpp", ".h", ".hpp", ".cc")):
                continue
            path = rel_dir + n
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                lines = strip_comments(f.read()).split("\n")
            for i, line in enumerate(lines, 1):
                for pattern, what in PATTERNS:
                    known = any(path == k and t in line for k, t in KNOWN)
                    if pattern.search(line) and not known:
                        found.append(f"{path}:{i}: {what}: {line.strip()}")
    return found


def self_test():
    cases = {
        "platform/A.cpp": ('const char* h = std::getenv("HOME");\n', True),
        "engine/core/B.cpp": ('std::string d = "/tmp/vk";\n', True),
        "table/C.cpp": ('auto p = std::filesystem::temp_directory_path();\n', True),
        "engine/core/D.cpp": ('const char* l = get("LC_ALL");\n', True),
        "startup/E.cpp": ('// reads XDG_CONFIG_HOME on the desktop only\nint x = 1;\n', False),
        "engine/sdl/F.cpp": ('const char* v = std::getenv("LANG");\n', False),
        "app/desktop/G.cpp": ('const char* x = getenv("XDG_CONFIG_HOME");\n', False),
        "tests/H.cpp": ('setenv("XDG_CONFIG_HOME", "/tmp/x", 1);\n', False),
        "ui/I.cpp": ('strings_["home"] = "HOME";\n', False),
    }
    ok = True
    with tempfile.TemporaryDirectory() as root:
        for path, (text, _) in cases.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        reported = {line.split(":", 1)[0] for line in faults_in(root)}
    for path, (_, bad) in cases.items():
        if (path in reported) != bad:
            print(f"self-test: {path} {'missed' if bad else 'wrongly reported'}")
            ok = False
    print("self-test: " + ("every case right" if ok else "FAILED"))
    return 0 if ok else 1


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    found = faults_in(root)
    for line in found:
        print("check-desktop-calls: " + line, file=sys.stderr)
    if found:
        print("check-desktop-calls: such calls belong in engine/sdl or app/desktop", file=sys.stderr)
        return 1
    print("check-desktop-calls: no desktop-only call outside the desktop layer")
    return 0


if __name__ == "__main__":
    sys.exit(main())
