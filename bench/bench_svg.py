"""Whole-document throughput: tarnel.optimize_svg with the preset "none" (read the document into
the element tree and write it back) beside SVGO 4 under node with no plugins, over two corpora:
the @mdi/svg icon set (many small files) and Debian's openclipart-svg (larger drawings). With
--plugin NAME both sides also run the plugin of that name alone (parameters left at defaults).

Run it through `bash bench/run.sh svg`, which installs the corpora and SVGO and builds the module.
Each side first reads every document once; a document either side refuses is left out of the
timing (the counts are printed). Each measurement repeats passes over the corpus for at least
--seconds (at least three passes) and keeps the best pass.
"""

import argparse
import json
import pathlib
import subprocess
import sys

import tarnel
from bench import measure

BENCH = pathlib.Path(__file__).resolve().parent
OPTIONS = '{"preset":"none"}'


def options_for(plugin: str | None) -> str:
    if not plugin:
        return OPTIONS
    return json.dumps({"preset": "none", "plugins": [{"name": plugin, "params": {}}]})


def corpora(cache: pathlib.Path) -> dict[str, pathlib.Path]:
    return {
        "mdi": cache / "node_modules" / "@mdi" / "svg" / "svg",
        "openclipart": pathlib.Path("/usr/share/openclipart/svg"),
    }


def load(folder: pathlib.Path) -> tuple[list[str], int]:
    """The UTF-8 text of every .svg file below folder, in path order; and how many were not UTF-8."""
    docs, not_utf8 = [], 0
    for path in sorted(folder.rglob("*.svg")):
        try:
            docs.append(path.read_bytes().decode("utf-8"))
        except UnicodeDecodeError:
            not_utf8 += 1
    return docs, not_utf8


def ours_refuses(doc: str, options: str) -> bool:
    try:
        tarnel.optimize_svg(doc, options)
    except ValueError:
        return True
    return False


def node(*args: str) -> object:
    out = subprocess.run(["node", str(BENCH / "peer_svgo.js"), *args],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("corpora", nargs="*", help="corpus names (default: all)")
    parser.add_argument("--cache", default=str(BENCH / ".cache"))
    parser.add_argument("--seconds", type=float, default=1.0, help="time per measurement")
    parser.add_argument("--plugin", help="run this one plugin on both sides")
    options = parser.parse_args()
    ours_options = options_for(options.plugin)
    case = f"plugin:{options.plugin}" if options.plugin else "optimize_none"
    cache = pathlib.Path(options.cache)
    folders = corpora(cache)
    names = options.corpora or list(folders)

    print(f"{'corpus':<12} {'files':>6} {'MB':>7} {'tarnel MB/s':>12} {'SVGO MB/s':>10} "
          f"{'speed-up':>9}  left out")
    for name in names:
        docs, not_utf8 = load(folders[name])
        listing = cache / f"svg-{name}.json"
        listing.write_text(json.dumps(docs), encoding="utf-8")
        theirs_refused = set(node("--failures", str(listing), case))
        ours_refused = {i for i, doc in enumerate(docs) if ours_refuses(doc, ours_options)}
        kept = [doc for i, doc in enumerate(docs) if i not in theirs_refused | ours_refused]
        listing.write_text(json.dumps(kept), encoding="utf-8")
        megabytes = sum(len(doc.encode()) for doc in kept) / 1e6

        ours = measure(lambda doc: tarnel.optimize_svg(doc, ours_options), kept, options.seconds)
        theirs = node(str(listing), str(options.seconds), case)[case]["seconds"]
        print(f"{name:<12} {len(kept):>6} {megabytes:>7.1f} {megabytes / ours:>12.1f} "
              f"{megabytes / theirs:>10.1f} {theirs / ours:>8.1f}x  "
              f"not UTF-8 {not_utf8}, refused by tarnel {len(ours_refused)}, "
              f"by SVGO {len(theirs_refused)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
