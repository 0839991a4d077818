#!/usr/bin/env python3
"""Checks the Android host project against the native library.

1. Every Java method the native bridge looks up (platform/JniHost.cpp, platform/JniHost.h) exists in
   the host's Java classes with the same name, the same JNI signature and the same form (static or
   instance), and the native methods the library registers are exactly those the activity declares.
   A signature typo fails here instead of giving a default answer, or an UnsatisfiedLinkError, on a
   phone.
2. The manifest and resources package with aapt against the platform's framework-res.apk.

    scripts/check-android-host.py [--aapt-out DIR] [--no-aapt]
    scripts/check-android-host.py --self-test     (the checker catches the faults it is for)
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
JNI_HOST_CPP = os.path.join(ROOT, "platform", "JniHost.cpp")
JNI_HOST_H = os.path.join(ROOT, "platform", "JniHost.h")
ANDROID_APP = os.path.join(ROOT, "android", "app", "src", "main")
JAVA_ROOT = os.path.join(ANDROID_APP, "java")
FRAMEWORK_RES = "/usr/share/android-framework-res/framework-res.apk"

PRIMITIVES = {"boolean": "Z", "byte": "B", "char": "C", "short": "S", "int": "I", "long": "J",
              "float": "F", "double": "D", "void": "V"}


def native_side(cpp_text, h_text):
    """(class, name) -> (form, signature) for every call, and the registered natives."""
    def default(field):
        m = re.search(r'std::string\s+' + field + r'\s*=\s*"([^"]+)"', h_text)
        if not m:
            raise SystemExit(f"check-android-host: no default for {field} in JniHost.h")
        return m.group(1)

    activity, files = default("activityClass"), default("fileUtilsClass")
    calls = {(activity, "getActivity"): ("static", default("getActivitySignature"))}
    for form, name, sig in re.findall(r'call\(\s*Form::(\w+)\s*,\s*"(\w+)"\s*,\s*"([^"]+)"',
                                      cpp_text):
        cls = files if form == "File" else activity
        calls[(cls, name)] = ("instance" if form == "Instance" else "static", sig)
    m = re.search(r'kNativeMethods\[\]\s*=\s*\{(.*?)\};', h_text, re.S)
    if not m:
        raise SystemExit("check-android-host: kNativeMethods not found in JniHost.h")
    natives = {(activity, n): s for n, s in re.findall(r'\{\s*"(\w+)"\s*,\s*"([^"]+)"\s*\}',
                                                       m.group(1))}
    return calls, natives


def descriptor(java_type, imports, package):
    java_type = java_type.strip()
    dims = java_type.count("[]")
    base = java_type.replace("[]", "").strip()
    if base in PRIMITIVES:
        d = PRIMITIVES[base]
    else:
        if "." in base:
            fqn = base
        elif base in imports:
            fqn = imports[base]
        elif base in ("String", "Object", "Class", "Throwable"):
            fqn = "java.lang." + base
        else:
            fqn = package + "." + base
        d = "L" + fqn.replace(".", "/") + ";"
    return "[" * dims + d


METHOD = re.compile(
    r'^\s*((?:(?:public|protected|private|static|native|final|synchronized)\s+)*)'
    r'([\w.]+(?:\s*\[\])*)\s+(\w+)\s*\(([^)]*)\)\s*(?:throws [\w., ]+)?\s*[;{]', re.M)


def java_side(sources):
    """(class, name) -> list of (modifiers, signature) from {path: text} of the host's classes."""
    methods = {}
    for path, text in sources.items():
        package = re.search(r'^\s*package\s+([\w.]+)\s*;', text, re.M).group(1)
        imports = {i.rsplit(".", 1)[1]: i for i in re.findall(r'^\s*import\s+([\w.]+)\s*;', text, re.M)}
        cls = package.replace(".", "/") + "/" + os.path.splitext(os.path.basename(path))[0]
        for mods, ret, name, params in METHOD.findall(text):
            if ret in ("new", "return", "else"):
                continue
            args = ""
            for p in filter(None, (x.strip() for x in params.split(","))):
                p = re.sub(r'^(final\s+)', "", p)
                ptype = p.rsplit(None, 1)[0]
                args += descriptor(ptype, imports, package)
            sig = "(" + args + ")" + descriptor(ret, imports, package)
            methods.setdefault((cls, name), []).append((set(mods.split()), sig))
    return methods


def compare(calls, natives, methods):
    faults = []
    for (cls, name), (form, sig) in sorted(calls.items()):
        found = methods.get((cls, name), [])
        match = [m for m in found if m[1] == sig]
        if not match:
            have = ", ".join(s for _, s in found) or "nothing"
            faults.append(f"{cls}.{name}{sig}: the bridge calls it; Java has {have}")
            continue
        mods = match[0][0]
        if "public" not in mods:
            faults.append(f"{cls}.{name}{sig}: not public")
        if (form == "static") != ("static" in mods):
            faults.append(f"{cls}.{name}{sig}: the bridge calls it as {form} method")
        if "native" in mods:
            faults.append(f"{cls}.{name}{sig}: the bridge calls it, yet Java declares it native")
    declared = {(c, n): s for (c, n), ms in methods.items() for mods, s in ms if "native" in mods}
    for key, sig in sorted(natives.items()):
        if declared.get(key) != sig:
            faults.append(f"{key[0]}.{key[1]}{sig}: registered by JNI_OnLoad; Java declares "
                          f"{declared.get(key, 'no such native method')}")
    for key, sig in sorted(declared.items()):
        if key not in natives:
            faults.append(f"{key[0]}.{key[1]}{sig}: declared native in Java, never registered")
    return faults


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def java_sources():
    out = {}
    for d, _, names in os.walk(JAVA_ROOT):
        for n in names:
            if n.endswith(".java"):
                out[os.path.join(d, n)] = read(os.path.join(d, n))
    return out


def check_signatures(cpp_text, h_text, sources):
    calls, natives = native_side(cpp_text, h_text)
    return compare(calls, natives, java_side(sources)), calls, natives


def run_aapt(out_dir):
    aapt = shutil.which("aapt")
    if not aapt or not os.path.exists(FRAMEWORK_RES):
        print("check-android-host: aapt or framework-res.apk missing (scripts/setup.sh installs them)",
              file=sys.stderr)
        return False
    os.makedirs(out_dir, exist_ok=True)
    # The Gradle plugin puts the namespace of app/build.gradle into the manifest as its package;
    # aapt wants it there, so a copy gets it the same way.
    gradle = read(os.path.join(ROOT, "android", "app", "build.gradle"))
    namespace = re.search(r'^\s*namespace\s+"([\w.]+)"', gradle, re.M)
    if not namespace:
        print("check-android-host: app/build.gradle names no namespace", file=sys.stderr)
        return False
    text = read(os.path.join(ANDROID_APP, "AndroidManifest.xml"))
    if re.search(r'<manifest\b[^>]*\spackage=', text):
        print("check-android-host: the manifest names a package; the namespace of "
              "app/build.gradle is the one place for it", file=sys.stderr)
        return False
    manifest = os.path.join(out_dir, "AndroidManifest.xml")
    with open(manifest, "w", encoding="utf-8") as f:
        f.write(text.replace("<manifest ", f'<manifest package="{namespace.group(1)}" ', 1))
    apk = os.path.join(out_dir, "manifest-check.apk")
    cmd = [aapt, "package", "-f", "-M", manifest,
           "-S", os.path.join(ANDROID_APP, "res"), "-I", FRAMEWORK_RES, "-F", apk]
    done = subprocess.run(cmd, capture_output=True, text=True)
    if done.returncode != 0:
        print("check-android-host: aapt refused the manifest:\n" + done.stdout + done.stderr,
              file=sys.stderr)
        return False
    dump = subprocess.run([aapt, "dump", "xmltree", apk, "AndroidManifest.xml"],
                          capture_output=True, text=True)
    tree = dump.stdout
    wanted = ['"org.vornakorvel.app"', '"org.vornakorvel.app.VornaKorvelActivity"', '"android.intent.action.MAIN"',
              '"android.intent.category.LAUNCHER"']
    if dump.returncode != 0 or any(w not in tree for w in wanted):
        print("check-android-host: the packaged manifest has no launchable host activity:\n"
              + tree + dump.stderr, file=sys.stderr)
        return False
    return True


# Faults the check must catch: (what, file name ending, text to replace, replacement).
MUTATIONS = [
    ("a return type typo", "VornaKorvelActivity.java",
     "public static int getRewardTime()", "public static long getRewardTime()"),
    ("an argument type typo", "VornaKorvelFileUtils.java",
     "public static boolean removeDirectory(String path, boolean flag)",
     "public static boolean removeDirectory(String path, int flag)"),
    ("an instance method made static", "VornaKorvelActivity.java",
     "public boolean isRewardEnabled()", "public static boolean isRewardEnabled()"),
    ("a static method made instance", "VornaKorvelActivity.java",
     "public static void consent()", "public void consent()"),
    ("a misspelt method name", "VornaKorvelActivity.java",
     "public void showHInterstitial()", "public void showInterstitial()"),
    ("a native method left undeclared", "VornaKorvelActivity.java",
     "public static native void onHRewardedLoaded();", ""),
    ("a native method's argument of another type", "VornaKorvelActivity.java",
     "public static native void onHConsent(String choice);",
     "public static native void onHConsent(int choice);"),
    ("a native method not registered", "VornaKorvelActivity.java",
     "public static native void onHRewarded();",
     "public static native void onHRewarded();\n    public static native void onHExtra();"),
    ("getActivity returning another type", "VornaKorvelActivity.java",
     "public static Activity getActivity()", "public static Object getActivity()"),
]


def self_test():
    cpp, h, sources = read(JNI_HOST_CPP), read(JNI_HOST_H), java_sources()
    faults, calls, natives = check_signatures(cpp, h, sources)
    ok = True
    if faults:
        print("self-test: the project itself does not pass:\n  " + "\n  ".join(faults))
        ok = False
    if len(calls) < 10 or len(natives) < 2:
        print(f"self-test: too little found on the native side ({len(calls)} calls, "
              f"{len(natives)} natives)")
        ok = False
    for what, ending, old, new in MUTATIONS:
        path = next(p for p in sources if p.endswith(ending))
        if old not in sources[path]:
            print(f"self-test: '{old}' not in {ending}; the case '{what}' needs updating")
            ok = False
            continue
        mutated = dict(sources)
        mutated[path] = sources[path].replace(old, new, 1)
        if not check_signatures(cpp, h, mutated)[0]:
            print(f"self-test: {what} went unnoticed")
            ok = False
    # A signature typo on the native side is caught as well.
    bad_cpp = cpp.replace('"getRewardTime", "()I"', '"getRewardTime", "()J"', 1)
    if bad_cpp == cpp or not check_signatures(bad_cpp, h, sources)[0]:
        print("self-test: a native-side signature typo went unnoticed")
        ok = False
    print("self-test: " + ("every fault caught" if ok else "FAILED"))
    return 0 if ok else 1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--aapt-out", default=None)
    ap.add_argument("--no-aapt", action="store_true")
    ap.add_argument("--self-test", action="store_true")
    args = ap.parse_args()
    if args.self_test:
        return self_test()
    faults, calls, natives = check_signatures(read(JNI_HOST_CPP), read(JNI_HOST_H), java_sources())
    for f in faults:
        print("check-android-host: " + f, file=sys.stderr)
    ok = not faults
    if ok:
        print(f"check-android-host: {len(calls)} Java methods and {len(natives)} native methods match")
    if not args.no_aapt:
        if args.aapt_out:
            ok = run_aapt(args.aapt_out) and ok
        else:
            with tempfile.TemporaryDirectory() as d:
                ok = run_aapt(d) and ok
        if ok:
            print("check-android-host: the manifest packages with aapt")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
