"""Differential check of PNG tracing between two builds of the module.

Runs trace_png and trace_png_components_json with several option sets over every PNG file under
the given folders (and each file cut short at half its length) under two module builds, and
compares the results exactly: texts by SHA-256, failures by type and message.

    python3 bench/trace_differential.py OLD_MODULE_DIR NEW_MODULE_DIR FOLDER...

Each module directory holds a built _tarnel*.so. Prints the number of calls compared and every
difference; exits 1 when there is one.
"""

import json
import pathlib
import subprocess
import sys
import tempfile

OPTIONS = [
    None,
    '{"drop_white": true}',
    '{"mode": "exact", "min_area": 1}',
    '{"mode": "alpha", "alpha_threshold": 128}',
    '{"palette": ["#000000", "#ff0000", "#ffffff"]}',
    '{"max_colors": 2, "quantize": 8, "scale": 2.5, "decimals": 1}',
    '{"quantize": 0, "max_colors": 300, "min_area": 1}',
    '{"decimals": 70000}',
    '{"mode": "nonsense"}',
    '{"scale": 1e308}',
    'not json',
]

CHILD = r"""
import hashlib, json, sys
sys.path.insert(0, sys.argv[1])
import _tarnel
files = json.loads(open(sys.argv[2]).read())
options = json.loads(sys.argv[3])
out = {}
for f in files:
    for o in options:
        for name in ("trace_png", "trace_png_components_json"):
            try:
                r = hashlib.sha256(getattr(_tarnel, name)(f, o).encode()).hexdigest()
            except Exception as e:
                r = type(e).__name__ + ": " + str(e)
            out[f"{name} {f} {o}"] = r
print(json.dumps(out))
"""


def main() -> int:
    old, new, *folders = sys.argv[1:]
    files = sorted(str(p) for folder in folders for p in pathlib.Path(folder).rglob("*.png"))
    scratch = pathlib.Path(tempfile.mkdtemp())
    for i, f in enumerate(list(files)):
        data = pathlib.Path(f).read_bytes()
        cut = scratch / f"cut-{i}.png"
        cut.write_bytes(data[: len(data) // 2])
        files.append(str(cut))
    listing = scratch / "files.json"
    listing.write_text(json.dumps(files))
    results = []
    for build in (old, new):
        done = subprocess.run([sys.executable, "-c", CHILD, build, str(listing),
                               json.dumps(OPTIONS)], capture_output=True, text=True, check=True)
        results.append(json.loads(done.stdout))
    differ = [k for k in results[0] if results[0][k] != results[1][k]]
    for k in differ:
        print(f"{k}\n  old: {results[0][k]}\n  new: {results[1][k]}")
    print(f"{len(results[0])} calls compared, {len(differ)} differ")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
