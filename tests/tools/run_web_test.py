#!/usr/bin/env python3
"""./run --web on a copy of the source tree: it builds the pages alone (the
one-thread page and the threaded page's files beside it), says one line while
it builds and nothing when it is up to date, and serves them read afresh at
every request, with the page's icon and the cross-origin isolation headers,
on the port it is given.

    run_web_test.py SOURCE_DIR

Exit 77 (skipped) where emscripten is not installed.
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request


class Failure(Exception):
    pass


def copy_tree(source, target):
    # The build folders at the top only: tools/build-web is needed.
    def skip(folder, names):
        at_top = os.path.samefile(folder, source)
        return [n for n in names if n in (".git", "node_modules") or
                (at_top and (n == "build" or n.startswith("build-")))]
    shutil.copytree(source, target, ignore=skip, symlinks=True)


def run(tree, *args):
    env = dict(os.environ)
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "8")
    return subprocess.run([os.path.join(tree, "run"), *args], cwd=tree, env=env,
                          capture_output=True, text=True, timeout=900)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


THREADED_FILES = {"roomview-threads.js": "text/javascript",
                  "roomview-threads.worker.js": "text/javascript",
                  "roomview-threads.wasm": "application/wasm"}
ISOLATION = {"Cross-Origin-Opener-Policy": "same-origin",
             "Cross-Origin-Embedder-Policy": "require-corp"}


def fetch(url, headers=None):
    try:
        with urllib.request.urlopen(url, timeout=10) as r:
            if headers is not None:
                headers.update(r.headers)
            return r.status, r.headers.get("Content-Type"), r.read()
    except urllib.error.HTTPError as e:
        if headers is not None:
            headers.update(e.headers)
        return e.code, None, b""


def check_isolation(what, headers):
    for name, value in ISOLATION.items():
        if headers.get(name) != value:
            raise Failure("%s: %s is %r" % (what, name, headers.get(name)))


def check_build(tree):
    first = run(tree, "--web=path")
    page = os.path.join(tree, "build-web", "roomview.html")
    if first.returncode != 0 or first.stdout != page + "\n":
        raise Failure("first ./run --web=path: exit %d, out %r, err %r"
                      % (first.returncode, first.stdout, first.stderr[-2000:]))
    lines = [l for l in first.stderr.splitlines() if not l.startswith("roomview: installing")]
    if lines != ["roomview: building the page (a minute or so the first time)"]:
        raise Failure("the first build said %r, not one line" % lines[:20])
    installing = [l for l in first.stderr.splitlines() if l.startswith("roomview: installing")]
    for package in ("libgtest-dev", "libbenchmark-dev", "python3-mpmath", "libmpfr-dev"):
        if any(package in l for l in installing):
            raise Failure("./run --web installed the test package " + package)
    for name in THREADED_FILES:
        if not os.path.isfile(os.path.join(tree, "build-web", name)):
            raise Failure("./run --web built no " + name)
    if os.path.exists(os.path.join(tree, "build-web", "tests")):
        raise Failure("./run --web configured the tests")
    again = run(tree, "--web=path")
    if again.returncode != 0 or again.stderr != "":
        raise Failure("./run --web=path up to date: exit %d, err %r" % (again.returncode, again.stderr))
    return page


def check_serving(tree, page):
    port = free_port()
    server = subprocess.Popen([os.path.join(tree, "run"), "--web", "--port=%d" % port, "--no-open"],
                              cwd=tree, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              start_new_session=True)
    try:
        said = server.stdout.readline()
        url = "http://127.0.0.1:%d/roomview.html" % port
        if url not in said:
            raise Failure("./run --web said %r" % said)
        headers = {}
        status, kind, body = fetch(url, headers)
        if status != 200 or not kind.startswith("text/html") or body != open(page, "rb").read():
            raise Failure("the page: %s %s, %d bytes" % (status, kind, len(body)))
        check_isolation("the page", headers)
        for name, want in THREADED_FILES.items():
            headers = {}
            status, kind, body = fetch("http://127.0.0.1:%d/%s" % (port, name), headers)
            if status != 200 or kind != want or body != open(os.path.join(os.path.dirname(page), name), "rb").read():
                raise Failure("/%s: %s %s, %d bytes" % (name, status, kind, len(body)))
            check_isolation(name, headers)
        status, kind, icon = fetch("http://127.0.0.1:%d/favicon.ico" % port)
        if status != 200 or kind != "image/svg+xml" or not icon.startswith(b"<svg"):
            raise Failure("/favicon.ico: %s %s %r" % (status, kind, icon[:40]))
        for other in ("other", "threads/CMakeCache.txt", "roomview-threads.html"):
            if fetch("http://127.0.0.1:%d/%s" % (port, other))[0] != 404:
                raise Failure("/%s is served" % other)
        # A rebuilt page is seen on reload.
        with open(page, "ab") as f:
            f.write(b"<!-- rebuilt -->")
        if not fetch(url)[2].endswith(b"<!-- rebuilt -->"):
            raise Failure("the page is not read afresh")
        taken = run(tree, "--web", "--port=%d" % port, "--no-open")
        if taken.returncode != 1 or "--port=N" not in taken.stderr:
            raise Failure("a port in use: exit %d, err %r" % (taken.returncode, taken.stderr))
    finally:
        os.killpg(server.pid, signal.SIGINT)
        server.wait(30)


def main():
    if not shutil.which("emcmake"):
        print("skipped: no emscripten")
        return 77
    source = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="roomview-run-web-")
    try:
        tree = os.path.join(work, "roomview")
        copy_tree(source, tree)
        check_serving(tree, check_build(tree))
    except Failure as e:
        print("FAILED", e)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("ok: ./run --web builds the pages alone, quietly, and serves them fresh, isolated")
    return 0


if __name__ == "__main__":
    sys.exit(main())
