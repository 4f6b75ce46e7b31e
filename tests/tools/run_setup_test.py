#!/usr/bin/env python3
"""./run on a copy of the source tree: it builds the program alone, says one
line while it builds and nothing when nothing needs rebuilding, and shows the
build's output only when the build fails.

    run_setup_test.py SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile


class Failure(Exception):
    pass


def copy_tree(source, target):
    skip = shutil.ignore_patterns(".git", "build", "build-*", "node_modules")
    shutil.copytree(source, target, ignore=skip, symlinks=True)


def run(tree, *args):
    env = dict(os.environ)
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "8")
    return subprocess.run([os.path.join(tree, "run"), *args], cwd=tree, env=env,
                          capture_output=True, text=True, timeout=900)


def check(tree):
    first = run(tree, "--version")
    if first.returncode != 0 or not first.stdout.startswith("roomview "):
        raise Failure("first ./run --version: exit %d, out %r, err %r"
                      % (first.returncode, first.stdout, first.stderr[-2000:]))
    lines = first.stderr.splitlines()
    building = [l for l in lines if not l.startswith("roomview: installing")]
    if len(building) != 1 or not building[0].startswith("roomview: building"):
        raise Failure("the first build said %r, not one line" % lines[:20])
    build = os.path.join(tree, "build")
    if os.path.exists(os.path.join(build, "tests")) or os.path.exists(os.path.join(build, "bench")):
        raise Failure("./run configured the tests or benchmarks")
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        cache = f.read()
    if "ROOMVIEW_TESTS:BOOL=OFF" not in cache:
        raise Failure("./run's build folder has the tests on")

    again = run(tree, "--version")
    if again.returncode != 0 or again.stderr != "" or again.stdout != first.stdout:
        raise Failure("./run with nothing to rebuild: exit %d, err %r"
                      % (again.returncode, again.stderr))

    main_cpp = os.path.join(tree, "src", "host", "main.cpp")
    with open(main_cpp, "a") as f:
        f.write("\n#error broken on purpose\n")
    broken = run(tree, "--version")
    if broken.returncode == 0 or broken.stdout != "":
        raise Failure("a broken build still ran: exit %d" % broken.returncode)
    if "broken on purpose" not in broken.stderr or "roomview: the build failed" not in broken.stderr:
        raise Failure("a failed build does not show its output: %r" % broken.stderr[-2000:])


def main():
    source = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="roomview-run-")
    try:
        tree = os.path.join(work, "roomview")
        copy_tree(source, tree)
        check(tree)
    except Failure as e:
        print("FAILED", e)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("ok: ./run builds the program alone, quietly")
    return 0


if __name__ == "__main__":
    sys.exit(main())
