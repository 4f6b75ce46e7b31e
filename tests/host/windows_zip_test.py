#!/usr/bin/env python3
"""The zip for Windows users, as they get it.

    windows_zip_test.py BUILD_DIR VERSION

Makes the zip (CPack, the build's package target), checks that it holds one
folder with roomview.exe, the README and the licence and nothing else, and
that the program unpacked from it runs headless in a new Wine prefix, with
nothing installed in it: the first frame equals the build's own.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(HERE, "..", "..", "tools", "wine-run")
REPORT = "Bon ben c'est pas les images par secondes qui éffrayent: "


def fail(message):
    print("FAILED: " + message)
    return 1


def main():
    if len(sys.argv) != 3:
        print("usage: windows_zip_test.py BUILD_DIR VERSION", file=sys.stderr)
        return 2
    build, version = os.path.abspath(sys.argv[1]), sys.argv[2]
    name = "roomview-%s-windows-x86_64" % version
    made = subprocess.run(["cmake", "--build", build, "--target", "package"], capture_output=True, text=True)
    if made.returncode != 0:
        return fail("cpack: " + made.stdout[-2000:] + made.stderr[-2000:])
    path = os.path.join(build, name + ".zip")
    with zipfile.ZipFile(path) as z:
        files = sorted(n for n in z.namelist() if not n.endswith("/"))
        want = sorted(name + "/" + f for f in ("roomview.exe", "README.md", "LICENSE"))
        if files != want:
            return fail("%s holds %s, not %s" % (path, files, want))
        top = tempfile.mkdtemp(prefix="roomview-zip-")
        try:
            z.extractall(top)
            work = os.path.join(top, "work")
            os.makedirs(work)
            with open(os.path.join(work, "keys.txt"), "w") as f:
                f.write("enter\nleft\n")
            # A prefix of its own, made by this first run: nothing but Wine's
            # own system files.
            env = dict(os.environ, WINEPREFIX=os.path.join(top, "prefix"))
            exe = os.path.join(top, name, "roomview.exe")
            run = subprocess.run([WINE_RUN, exe, "--video=none", "--keys=keys.txt", "--dump=frames"],
                                 cwd=work, env=env, capture_output=True, timeout=300)
            if run.returncode != 0 or REPORT.encode() not in run.stdout:
                return fail("the unpacked program: exit %d, %r %r" % (run.returncode, run.stdout[-300:],
                                                                        run.stderr[-300:]))
            frames = sorted(os.listdir(os.path.join(work, "frames")))
            if frames != ["frame-000001.png", "frame-000002.png"]:
                return fail("the unpacked program dumped %s" % frames)
            # The build's own program, same keys, same prefix as the build's tests.
            again = subprocess.run([WINE_RUN, os.path.join(build, "roomview.exe"), "--video=none",
                                    "--keys=keys.txt", "--dump=again"], cwd=work, capture_output=True,
                                   timeout=300)
            if again.returncode != 0:
                return fail("the build's program: exit %d" % again.returncode)
            for frame in frames:
                a = open(os.path.join(work, "frames", frame), "rb").read()
                b = open(os.path.join(work, "again", frame), "rb").read()
                if a != b:
                    return fail(frame + " of the unpacked program differs from the build's")
        finally:
            subprocess.run(["sh", "-c", 'WINEPREFIX="$1" wineserver -k 2>/dev/null || true', "-",
                            os.path.join(top, "prefix")], env=dict(os.environ, PATH="/usr/lib/wine:" + os.environ["PATH"]))
            shutil.rmtree(top, ignore_errors=True)
    print("passed: %s (%d bytes)" % (os.path.basename(path), os.path.getsize(path)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
