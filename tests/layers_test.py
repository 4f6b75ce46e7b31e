#!/usr/bin/env python3
"""Every include in src/ looks down: a file of one layer names headers of its
own layer or of the layers below it, always as "layer/name.h", never through
a relative path. The build enforces the same through its include roots; this
check holds even if a target's include path is widened by mistake."""

import pathlib
import re
import sys

# Bottom up, as in ARCHITECTURE.md and cmake/layers.cmake.
LAYERS = ["pc", "scene", "raster", "geometry", "shell", "host"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def violations(src):
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        layer = path.relative_to(src).parts[0]
        if layer not in LAYERS:
            found.append(f"{path}: not in a layer folder")
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            name = m.group(1)
            target = name.split("/")[0]
            if ".." in name.split("/") or target not in LAYERS:
                found.append(f"{path}:{number}: \"{name}\" is not reached as \"layer/name.h\"")
            elif LAYERS.index(target) > LAYERS.index(layer):
                found.append(f"{path}:{number}: {layer} includes \"{name}\" of the higher layer {target}")
    return found


def main():
    src = pathlib.Path(sys.argv[1])
    found = violations(src)
    for v in found:
        print(v)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
