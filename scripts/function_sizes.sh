#!/usr/bin/env bash
# Fails when a function in qj412host/ or simhost/ is longer than 80 lines
# (signature to closing brace, comments and blank lines included), so that
# the bundled host and the simulated host stay easy to read. Uses
# clang-tidy's function-size check with a build folder's compile commands.
#
# The sources of one target are read as one translation unit that includes
# them all, so that the headers they share (the standard library, asio and
# websocketpp) are parsed once per target, not once per file; a target whose
# sources do not build as one unit is read file by file. The Windows-only
# sources, which the Linux build does not compile, are read with mingw-w64's
# headers. A source that cannot be parsed fails the check: its functions
# would go unread.
#
#   scripts/function_sizes.sh [BUILD_DIR]     # default build/native
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/native}"
if [ ! -f "$build/compile_commands.json" ]; then
  echo "function_sizes: $build has no compile_commands.json (configure it first)" >&2
  exit 2
fi
exec python3 - "$build" "$(nproc)" <<'PY'
import collections, concurrent.futures, json, os, re, shlex, shutil, subprocess, sys

build, jobs = os.path.abspath(sys.argv[1]), int(sys.argv[2])
root = os.getcwd()
trees = ("qj412host/", "simhost/")
config = ('{Checks: "-*,readability-function-size", CheckOptions: '
          '[{key: readability-function-size.LineThreshold, value: 80}]}')
header_filter = "^%s/(qj412host|simhost)/" % re.escape(root)
work = os.path.join(build, "function_sizes")
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)


def ours(path):
    rel = os.path.relpath(path, root)
    return rel.startswith(trees) and "/testdata/" not in rel


def flags_of(entry):
    """The entry's compiler options without the compiler, source and output."""
    args = entry.get("arguments") or shlex.split(entry["command"])
    kept, skip = [], False
    for arg in args[1:]:
        if skip:
            skip = False
        elif arg in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = arg != "-c"
        elif arg == entry["file"] or arg in ("-MD", "-MMD"):
            continue
        else:
            kept.append(arg)
    return kept


def sources_of(entry):
    """Our sources that the entry compiles: its file, or those a unity
    build's unit includes."""
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if re.search(r"/Unity/unity_[0-9]+_cxx\.cxx$", path):
        with open(path) as unit:
            included = re.findall(r'^#include "([^"]+)"', unit.read(), re.M)
        return [source for source in included if ours(source)]
    return [path] if ours(path) else []


def tidy(source, flags, cwd):
    """clang-tidy's findings on one file: (function-size lines, parse errors)."""
    run = subprocess.run(
        ["clang-tidy", "--quiet", "--config=" + config, "--header-filter=" + header_filter,
         source, "--"] + flags, cwd=cwd, capture_output=True, text=True)
    lines = run.stdout.splitlines()
    sizes = ["%s\t%s" % (line, lines[i + 1] if i + 1 < len(lines) else "")
             for i, line in enumerate(lines) if "readability-function-size" in line]
    errors = [line for line in lines if "clang-diagnostic-error" in line]
    return sizes, errors


def read_target(name, sources, flags, cwd):
    """The target's sources as one unit; a source named in a parse error
    (a name that an earlier source defines too) is read on its own."""
    apart, sizes, errors = [], [], []
    while True:
        together = [source for source in sources if source not in apart]
        unit = os.path.join(work, name + ".cpp")
        with open(unit, "w") as out:
            out.writelines('#include "%s"\n' % source for source in together)
        sizes, errors = tidy(unit, flags, cwd)
        clashing = [source for source in together if any(e.startswith(source + ":") for e in errors)]
        if not errors or not clashing or len(together) == 1:
            break
        apart += clashing
    for source in apart:
        found, failed = tidy(source, flags, cwd)
        sizes += found
        errors += failed
    return sizes, errors


def mingw_flags():
    """Options that parse a source as the 32-bit Windows build compiles it."""
    gxx = shutil.which("i686-w64-mingw32-g++-posix")
    if gxx is None:
        return None
    probe = subprocess.run([gxx, "-std=c++20", "-E", "-x", "c++", "-", "-v"], input="",
                           capture_output=True, text=True).stderr.splitlines()
    start = probe.index("#include <...> search starts here:")
    end = probe.index("End of search list.")
    includes = [arg for line in probe[start + 1:end] for arg in ("-isystem", line.strip())]
    return ["--target=i686-w64-mingw32", "-nostdinc", "-D_WIN32_WINNT=0x0601"] + includes


def main():
    db = json.load(open(os.path.join(build, "compile_commands.json")))
    targets = collections.OrderedDict()
    for entry in db:
        for path in sources_of(entry):
            name = re.search(r"CMakeFiles/([^/]+)\.dir/", entry.get("output", "") or
                             entry.get("command", "")).group(1)
            flags = flags_of(entry)
            # Sources with options of their own (websocketpp's, C++17) form a unit apart.
            key = "%s-%d" % (name, len({k for k in targets if k[0] == name and k[1] != tuple(flags)}))
            targets.setdefault((name, tuple(flags)), (key, [], flags, entry["directory"]))[1].append(path)

    compiled = {path for _, sources, _, _ in targets.values() for path in sources}
    by_folder = {os.path.dirname(sources[0]): (flags, cwd)
                 for _, sources, flags, cwd in targets.values()}
    others = sorted(os.path.join(folder, name)
                    for folder, _, names in os.walk(root) for name in names
                    if name.endswith(".cpp") and ours(os.path.join(folder, name)) and
                    os.path.join(folder, name) not in compiled)
    windows = mingw_flags() if others else []

    findings, errors = [], []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        runs = [pool.submit(read_target, name, sources, flags, cwd)
                for name, sources, flags, cwd in targets.values()]
        for source in others:
            folder = os.path.dirname(source)
            if windows is None or folder not in by_folder:
                errors.append("%s: no build compiles it, nor can it be read for Windows" % source)
                continue
            flags, cwd = by_folder[folder]
            flags = [f for f in flags if f.startswith(("-I", "-D", "-std="))] + windows
            runs.append(pool.submit(lambda s=source, f=flags, c=cwd: tidy(s, f, c)))
        for run in runs:
            found, failed = run.result()
            findings += found
            errors += failed

    if errors:
        print("\n".join(sorted(set(errors))))
        print("function_sizes: %d source(s) could not be parsed" % len(set(errors)))
        return 1
    findings = sorted(set(findings))
    if findings:
        print("\n".join(findings))
        print("function_sizes: %d function(s) longer than 80 lines" % len(findings))
        return 1
    print("function_sizes: every function in qj412host/ and simhost/ has 80 lines or fewer")
    return 0


sys.exit(main())
PY
