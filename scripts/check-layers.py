#!/usr/bin/env python3
"""Fails on an #include of src/ that crosses a layer upward or sideways.

The layers are the lines of the ```layers block of docs/architecture.md,
bottom first, each naming folders of src/. A file of a folder may include
files of its own folder and of the folders of lower lines only. Every folder
of src/ that holds sources must be in one line.

Usage: scripts/check-layers.py [REPO]   (default: the repository of this script)
"""
import pathlib
import re
import sys

repo = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
src = repo / "src"

doc = (repo / "docs" / "architecture.md").read_text(encoding="utf-8")
block = re.search(r"^```layers\n(.*?)^```", doc, re.S | re.M)
if not block:
    sys.exit("check-layers: docs/architecture.md has no ```layers block")
level = {}
for n, line in enumerate(l for l in block.group(1).splitlines() if l.strip()):
    for folder in line.split():
        level[folder] = n


def folder_of(path):
    """The longest folder of the table that holds path (relative to src/)."""
    parts = pathlib.PurePosixPath(path).parts[:-1]
    for k in range(len(parts), 0, -1):
        candidate = "/".join(parts[:k])
        if candidate in level:
            return candidate
    return None


problems = []
sources = [p for p in src.rglob("*") if p.suffix in (".h", ".cpp", ".hpp")]
for f in sorted(sources):
    rel = f.relative_to(src).as_posix()
    own = folder_of(rel)
    if own is None:
        problems.append(f"src/{rel}: its folder is not a layer of docs/architecture.md")
        continue
    for number, line in enumerate(f.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
        m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
        if not m or "/" not in m.group(1):
            continue
        target = folder_of(m.group(1))
        if target is None or target == own:
            continue
        if level[target] > level[own]:
            problems.append(f"src/{rel}:{number}: {own} includes {m.group(1)} of {target}, a layer above it")
        elif level[target] == level[own]:
            problems.append(f"src/{rel}:{number}: {own} includes {m.group(1)} of {target}, a layer beside it")

if problems:
    print("\n".join(problems), file=sys.stderr)
    sys.exit(f"check-layers: {len(problems)} include(s) cross the layers")
print(f"check-layers: {len(sources)} files keep to the layers")
