#!/usr/bin/env python3
"""The layer test: every include of every source and header points down.

    window/, cli/  ->  core/, standin/  ->  authorizer/  ->  soap/, net/  ->  base/

A folder may include its own files and those of the layer right below it, and
base/ from anywhere. The includes are the compiler's: each file is run
through the preprocessor with its target's flags from the build's
compile_commands.json, and the headers it opens (-H) are its includes, so a
path is resolved as the build resolves it. A header that an earlier include
already brought in is not opened again (#pragma once), so each include the
file writes is also resolved along the same search path. A header also may
not re-export another layer's names with `using`.

Usage: check_layers.py SOURCE_DIR BUILD_DIR [KNOWN]

KNOWN lists broken rules still being mended, one a line as reported without
its line number; each one that is mended must leave the list.
"""

import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

LAYERS = ["window", "cli", "core", "standin", "authorizer", "soap", "net", "base"]
# What each folder may include besides itself.
MAY_INCLUDE = {
    "window": {"core", "standin", "base"},
    "cli": {"core", "standin", "base"},
    "core": {"authorizer", "base"},
    "standin": {"authorizer", "base"},
    "authorizer": {"soap", "net", "base"},
    "soap": {"base"},
    "net": {"base"},
    "base": set(),
}
LEVEL = {"window": 0, "cli": 0, "core": 1, "standin": 1, "authorizer": 2, "soap": 3, "net": 3, "base": 4}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
USING = re.compile(r'^\s*using\s+(?:namespace\s+)?(?:[A-Za-z_]\w*\s*=\s*)?(?:::)?([A-Za-z_]\w*)::')
INHERITED_CONSTRUCTOR = re.compile(r'^\s*using\s+(?:\w+::)*(\w+)::\1\s*;')
NAMESPACE = re.compile(r'^\s*namespace\s+([A-Za-z_]\w*)')


def layer_of(root, path):
    rel = os.path.relpath(os.path.realpath(path), root)
    top = rel.split(os.sep, 1)[0]
    return top if top in LAYERS else None


def rule_broken(source, target):
    if target == source or target in MAY_INCLUDE[source]:
        return None
    if LEVEL[target] < LEVEL[source]:
        return "goes up"
    if LEVEL[target] == LEVEL[source]:
        if {source, target} == {"soap", "net"}:
            return "crosses soap/ and net/"
        if {source, target} == {"core", "standin"}:
            return "crosses core/ and standin/"
        return "crosses between front ends"
    return "skips a layer"


def compile_flags(root, build):
    """The flags each layer's sources are built with, from compile_commands.json."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = json.load(f)
    flags = {}
    for entry in commands:
        layer = layer_of(root, entry["file"])
        if layer is None or layer in flags:
            continue
        args = entry.get("arguments") or shlex.split(entry["command"])
        compiler = args[0]
        if os.path.basename(compiler) == "ccache":
            args = args[1:]
        kept = [args[0]]
        skip = False
        for arg in args[1:]:
            if skip:
                skip = False
                continue
            if arg in ("-o", "-MF", "-MT", "-MQ"):
                skip = True
                continue
            if arg in ("-c", "-MD", "-MMD") or arg == entry["file"] or arg.startswith("-fsanitize"):
                continue
            kept.append(arg)
        flags[layer] = (kept, entry["directory"])
    return flags


def search_path(flags):
    dirs = []
    for i, arg in enumerate(flags):
        for opt in ("-iquote", "-I", "-isystem"):
            if arg == opt and i + 1 < len(flags):
                dirs.append(flags[i + 1])
            elif arg.startswith(opt) and len(arg) > len(opt):
                dirs.append(arg[len(opt):])
    return dirs


def opened_headers(flags, directory, path):
    """The headers the preprocessor opens straight from this file."""
    command = flags + ["-E", "-H", "-o", os.devnull]
    if path.endswith(".h"):
        command += ["-x", "c++"]
    result = subprocess.run(command + [path], cwd=directory, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"{path}: the preprocessor failed:\n{result.stderr}")
    return [os.path.join(directory, line[2:]) for line in result.stderr.splitlines() if line.startswith(". ")]


def written_includes(path, dirs):
    """Each include written in the file, resolved as the compiler resolves it: (line, text, path)."""
    found = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            kind, name = m.groups()
            candidates = ([os.path.dirname(path)] if kind == '"' else []) + dirs
            for d in candidates:
                full = os.path.join(d, name)
                if os.path.isfile(full):
                    found.append((number, name, full))
                    break
    return found


def check_file(root, flags, path):
    layer = layer_of(root, path)
    compiler_flags, directory = flags[layer]
    problems = []
    written = written_includes(path, search_path(compiler_flags))
    lines = {os.path.realpath(full): (number, name) for number, name, full in written}
    targets = {os.path.realpath(full) for _, _, full in written}
    targets.update(os.path.realpath(p) for p in opened_headers(compiler_flags, directory, path))
    for target in sorted(targets):
        target_layer = layer_of(root, target)
        if target_layer is None:
            continue
        rule = rule_broken(layer, target_layer)
        if rule:
            number, name = lines.get(target, (0, os.path.relpath(target, root)))
            where = f"{os.path.relpath(path, root)}:{number}" if number else os.path.relpath(path, root)
            allowed = ", ".join(sorted(MAY_INCLUDE[layer])) or "nothing of ours"
            problems.append(f"{where}: includes \"{name}\": {layer}/ -> {target_layer}/ {rule}"
                            f" ({layer}/ may include {allowed})")
    return problems


def namespaces_by_layer(files, root):
    owned = {layer: set() for layer in LAYERS}
    for path in files:
        with open(path, encoding="utf-8") as f:
            for line in f:
                m = NAMESPACE.match(line)
                if m:
                    owned[layer_of(root, path)].add(m.group(1))
    return owned


def re_exports(root, files):
    owned = namespaces_by_layer(files, root)
    ours = set().union(*owned.values())
    problems = []
    for path in files:
        if not path.endswith(".h"):
            continue
        layer = layer_of(root, path)
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                m = USING.match(line)
                if m and INHERITED_CONSTRUCTOR.match(line):
                    continue
                if m and m.group(1) in ours and m.group(1) not in owned[layer]:
                    problems.append(f"{os.path.relpath(path, root)}:{number}: re-exports {m.group(1)}:: names"
                                    f" in a header of {layer}/ (a layer speaks its own names)")
    return problems


def main():
    root, build = (os.path.realpath(a) for a in sys.argv[1:3])
    flags = compile_flags(root, build)
    files = sorted(os.path.join(d, name)
                   for layer in LAYERS
                   for d, _, names in os.walk(os.path.join(root, layer))
                   for name in names if name.endswith((".h", ".cpp")))
    if not flags:
        print("no compile flags in the build's compile_commands.json")
        return 1
    # A header-only folder is read with the flags of another: it includes
    # nothing but the standard library and its own headers.
    for layer in LAYERS:
        flags.setdefault(layer, next(iter(flags.values())))
    problems = re_exports(root, files)
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        for result in pool.map(lambda p: check_file(root, flags, p), files):
            problems.extend(result)
    known = set()
    if len(sys.argv) > 3:
        with open(sys.argv[3]) as f:
            known = {line.strip() for line in f if line.strip() and not line.startswith("#")}
    without_line = {re.sub(r"^([^:]+):\d+:", r"\1:", p): p for p in problems}
    stale = sorted(known - without_line.keys())
    problems = [p for key, p in without_line.items() if key not in known]
    for problem in problems:
        print(problem)
    for entry in stale:
        print(f"mended, take it off the list of known ones: {entry}")
    problems += stale
    if known:
        print(f"layers: {len(known) - len(stale)} known broken rule(s) still to mend")
    if problems:
        print(f"layers: {len(problems)} broken rule(s) in {len(files)} files")
        return 1
    if not known:
        print(f"layers: every include of {len(files)} files points down, and no header re-exports")
    return 0


if __name__ == "__main__":
    sys.exit(main())
