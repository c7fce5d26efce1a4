"""mergePaths on long runs of joinable paths: its time should grow with the number of paths,
not with its square.

    PYTHONPATH=<build>:python python3 bench/merge_paths_scaling.py

Each document holds N equal small squares, filled or stroked alone, every one apart from all
before it: on a diagonal (the plugin joins them all into one path) or on a circle (whose hull
soon has too many corners for the exact test, so the boxes decide).
"""

import math
import time

import _tarnel

OPTIONS = '{"preset":"none","plugins":[{"name":"mergePaths"}]}'


def seconds(text, options):
    start = time.perf_counter()
    out = _tarnel.optimize_svg(text, options)
    return time.perf_counter() - start, out


LAYOUTS = {
    "diagonal": lambda i, n: (i * 3, i * 3),
    "circle": lambda i, n: (n * math.cos(2 * math.pi * i / n), n * math.sin(2 * math.pi * i / n)),
}
PAINTS = {"filled": 'fill="red"', "stroked": 'fill="none" stroke="red"'}

for layout, place in LAYOUTS.items():
    for paint, attributes in PAINTS.items():
        for n in (16000, 32000, 64000, 128000):
            body = "".join('<path %s d="M%.3f %.3fh1v1h-1z"/>' % ((attributes,) + place(i, n))
                           for i in range(n))
            doc = '<svg xmlns="http://www.w3.org/2000/svg">%s</svg>' % body
            merged, out = seconds(doc, OPTIONS)
            alone, _ = seconds(doc, '{"preset":"none"}')
            print("%-8s %-7s %6d paths: mergePaths %.3f s, reading and writing alone %.3f s,"
                  " paths left %d" % (layout, paint, n, merged, alone, out.count("<path")))
