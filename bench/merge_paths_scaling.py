"""mergePaths on one long run of joinable paths: its time should grow with the number of paths,
not with its square.

    PYTHONPATH=<build>:python python3 bench/merge_paths_scaling.py

Each document holds N equal squares on a diagonal, every one apart from all before it, so the
plugin joins them all into one path.
"""

import time

import _tarnel

OPTIONS = '{"preset":"none","plugins":[{"name":"mergePaths"}]}'


def seconds(text, options):
    start = time.perf_counter()
    out = _tarnel.optimize_svg(text, options)
    return time.perf_counter() - start, out


for n in (16000, 32000, 64000, 128000):
    body = "".join('<path fill="red" d="M%d %d h1v1h-1z"/>' % (i * 3, i * 3) for i in range(n))
    doc = '<svg xmlns="http://www.w3.org/2000/svg">%s</svg>' % body
    merged, out = seconds(doc, OPTIONS)
    alone, _ = seconds(doc, '{"preset":"none"}')
    print("%6d paths: mergePaths %.3f s, reading and writing alone %.3f s, paths left %d"
          % (n, merged, alone, out.count("<path")))
