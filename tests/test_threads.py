"""Calls from many threads at once, and Ctrl-C during long calls.

The module runs its work without the interpreter lock: every public function called from eight
threads at once must give what a call alone gives, a PathData shared by threads must never be
seen half edited, and a long call on the main thread must stop soon after Ctrl-C."""

import json
import os
import random
import signal
import struct
import threading
import time
import zlib
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

import tarnel

from conftest import SANITIZED

DATA = Path(__file__).parent / "data"
ICON = (DATA / "cli" / "icon.svg").read_text()
DRAWING = (DATA / "reports" / "drawing.svg").read_text()
STYLED = (DATA / "cli" / "styled.svg").read_text()
OUTLINE = (DATA / "cli" / "outline.svg").read_text()

# A path of every command kind, long enough that threads overlap inside the core.
WAVE = "M0 0" + "".join(f" c{i % 7} {i % 5} {i % 3} 4 5 {i % 11} s1 2 3 {i % 4} q1 1 2 0 t3 {i % 6}"
                       f" a5 3 {i % 90} {i % 2} 1 4 {i % 9} h2 v-1 l1 1 z m3 0"
                       for i in range(400))
BAR = "M0 0 L100 0 L100 10 L0 10 Z"
RING = "M0 0 H60 V60 H0 Z M12 12 V48 H48 V12 Z"
# Path data of up to 256 bytes is rewritten with the interpreter lock kept, longer without it:
# the two sides of that line must give the same results from many threads.
AT_LINE = "M0 0" + " l1 2" * 50 + " Z"
PAST_LINE = "M0 0" + " l1 2" * 50 + " h1"
assert (len(AT_LINE), len(PAST_LINE)) == (256, 257)
# Sixteen segments of every kind: a PathData of this many is edited with the lock kept.
SHORT = "M0 0 c1 2 3 4 5 6 s1 2 3 4 q1 1 2 0 t3 2 a5 3 30 1 1 4 2 h2 v-1 l1 1 z m3 0 " \
        "c1 0 2 1 3 3 s1 2 3 1 q2 1 2 2 a4 4 0 0 0 4 2 z"


def many_shapes(count):
    parts = "".join(
        f'<g transform="translate({i % 17} {i % 13})"><path fill="#ff0000" id="p{i % 50}" '
        f'd="M {i} 10 L {i + 5}.0001 20 L {i + 3} 40 z"/><rect x="{i}" y="2" width="10" '
        f'height="5" style="fill:red;stroke:none"/><circle cx="{i}" cy="3" r="{i % 4}"/></g>'
        for i in range(count))
    return f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">{parts}</svg>'


SHAPES = many_shapes(150)


def png_bytes(width, height, color_type, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    squeeze = zlib.compressobj(1)
    data = b"".join(squeeze.compress(b"\0" + row) for row in rows) + squeeze.flush()
    header = struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data)
            + chunk(b"IEND", b""))


def speckled_rows(width, height, seed, channels=1):
    """Rows of black and white pixels, each row the one before shifted: many small components,
    and a PNG stream that stays small."""
    rnd = random.Random(seed)
    base = bytes(rnd.choice((0, 255)) for _ in range(2 * width)) * channels
    span = width * channels
    return (base[(y * 7 * channels) % span:][:span] for y in range(height))


def image_json(width, height, seed):
    rnd = random.Random(seed)
    colours = [[255, 0, 0, 255], [0, 0, 255, 255], [0, 128, 0, 255], [0, 0, 0, 0]]
    pixels = [rnd.choice(colours) for _ in range(width * height)]
    return json.dumps({"width": width, "height": height, "pixels": pixels})


@pytest.fixture(scope="module")
def pngs(tmp_path_factory):
    folder = tmp_path_factory.mktemp("pngs")
    grey = folder / "grey.png"
    grey.write_bytes(png_bytes(48, 40, 0, speckled_rows(48, 40, 1)))
    rgb = folder / "rgb.png"
    rgb.write_bytes(png_bytes(30, 30, 2, speckled_rows(30, 30, 2, channels=3)))
    return str(grey), str(rgb), str(folder / "missing.png")


def pathdata_calls():
    """One call of each PathData method (on a fresh object, so calls do not share it)."""
    def on_path(text, *steps):
        def run():
            path = tarnel.PathData.parse(text)
            for name, *args in steps:
                getattr(path, name)(*args)
            return path.to_string(3), path.command_items_json()
        return run
    return {
        "PathData.parse": lambda: tarnel.PathData.parse(BAR).to_string(),
        "PathData.parse at the lock's line": lambda: tarnel.PathData.parse(AT_LINE).to_string(),
        "PathData.parse past it": lambda: tarnel.PathData.parse(PAST_LINE).to_string(),
        "PathData.apply_operation": on_path(WAVE, ("apply_operation", "translate:3,4", None)),
        "PathData.transform": on_path(WAVE, ("transform", [1, 0.5, -0.5, 1, 3, 4])),
        "PathData.translate": on_path(WAVE, ("translate", 2.5, -1)),
        "PathData.scale": on_path(WAVE, ("scale", 2, 3)),
        "PathData.rotate": on_path(WAVE, ("rotate", 5, 5, 30)),
        "PathData.set_relative": on_path(WAVE, ("set_relative", True)),
        "PathData.reverse": on_path(WAVE, ("reverse", None)),
        "PathData.change_origin": on_path(WAVE, ("change_origin", 1, True)),
        "PathData.optimize": on_path(WAVE, ("optimize", None)),
        "PathData.to_cubics": on_path(WAVE, ("to_cubics",)),
        "PathData.to_string": on_path(WAVE),
        "PathData.command_items_json": on_path(WAVE, ("set_relative", True)),
        # Paths of up to 16 segments are edited with the interpreter lock kept.
        "PathData edits at the lock's line": on_path(
            SHORT, ("rotate", 5, 5, 30), ("reverse", None), ("optimize", None),
            ("apply_operation", "to-cubics", None), ("set_relative", True)),
        "PathData edits past it": on_path(
            SHORT + " l1 1", ("rotate", 5, 5, 30), ("reverse", None), ("optimize", None),
            ("apply_operation", "to-cubics", None), ("set_relative", True)),
    }


def public_calls(pngs):
    """Several calls of every public function, some of which fail: (name, call) pairs."""
    grey, rgb, missing = pngs
    plain = ["parse_path_json", "path_to_absolute", "path_to_relative", "path_to_cubics"]
    table = {
        "translate_2d": [(1, 2)], "scale_2d": [(2, None)], "rotate_2d": [(30, 1, 2, True)],
        "multiply_matrices": [([1, 2, 3, 4, 5, 6], [6, 5, 4, 3, 2, 1]), ([1], [1])],
        "transform_2d": [([1, 0, 0, 1, 5, 6], 1, 2)], "matrix_to_3x3": [([1, 2, 3, 4, 5, 6],)],
        "identity": [(4,), (0,)],
        "rect_to_path": [(1, 2, 30, 40, 5, None, 3)], "line_to_path": [(0, 0, 3, 4)],
        "circle_to_path": [(5, 5, 4, 2)], "ellipse_to_path": [(5, 5, 4, 2, 3, True)],
        "polyline_to_path": [(json.dumps([[i, i % 7] for i in range(300)]),), ("[[1]",)],
        "polygon_to_path": [(json.dumps([[i % 5, i] for i in range(300)]), 2, True)],
        "transform_path": [(WAVE, [1, 0.5, 0, 1, 2, 3], 3), ("M0 0 L", [1, 0, 0, 1, 0, 0]),
                           (AT_LINE, [2, 0, 0, 2, 1, 1]), (PAST_LINE, [2, 0, 0, 2, 1, 1])],
        "path_length": [(WAVE, None), (BAR, 0.001), ("x", None)],
        "path_bbox_json": [(WAVE, 2), (BAR, None), ("M0 0 Q", None)],
        "path_metrics_json": [(WAVE, 3, 0.01)],
        "point_at_length_json": [(WAVE, 500.0, None), (BAR, -1, None)],
        "svg_metrics_json": [(DRAWING, 2, None), (SHAPES, None, None)],
        "builtin_plugins_json": [()],
        "optimize_svg": [(SHAPES, None), (ICON, '{"multipass": true, "js2svg": {"pretty": true}}'),
                         (STYLED, None), ("<svg", None)],
        "validate_svg_json": [(DRAWING, True), ("<svg><", False)],
        "get_svg_info_json": [(SHAPES,), (DRAWING,), ("<svg",)],
        "to_plain_svg": [(SHAPES, 2), (DRAWING, None)],
        "convert_shapes_svg": [(SHAPES, None), ("<svg", 3)],
        "sanitize_svg": [(DRAWING, 2, True, False, True, True), (SHAPES,)],
        "inline_styles_svg": [(STYLED, None, False)],
        "flatten_svg": [(SHAPES, 3), (DRAWING, None, True, False, True, True)],
        "set_viewbox_svg": [(ICON, "0 0 10 10", 2, True), (ICON, "1 2")],
        "fit_viewbox_svg": [(SHAPES, 1.5, 2), (DRAWING,)],
        "resize_svg": [(ICON, "10", None), (ICON, "10px", "x")],
        "trace_image": [(image_json(30, 20, 3), None), (image_json(12, 12, 4), '{"scale": 3}')],
        "trace_image_components_json": [(image_json(25, 25, 5), '{"min_area": 2}')],
        "trace_png": [(grey, None), (rgb, '{"decimals": 1, "scale": 0.5}'), (missing, None)],
        "trace_png_components_json": [(rgb, None)],
        "trace_image_vtracer": [(grey, None), (rgb, '{"filter_speckle": 0}')],
        "centerline_path_data_json": [(RING, None), (BAR, '{"scale": 3}'), ("M0 0", None)],
        "centerline_svg_text": [(OUTLINE, None), (SHAPES, '{"emit": "svg"}')],
        "cli_run": [(["path", "--path", WAVE, "--op", "reverse"],), (["plugins"],),
                    (["info", "-i", str(DATA / "cli" / "icon.svg")],), (["p", "-i", missing],)],
    }
    for name in plain:
        table[name] = [(WAVE,), (BAR,), ("M0 0 Q",), (AT_LINE,), (PAST_LINE,)]
    calls = [(name, lambda f=getattr(tarnel, name), a=args: f(*a))
             for name, rows in table.items() for args in rows]
    return calls + list(pathdata_calls().items())


# Short path data whose measuring takes many halving steps (huge curves, a fine tolerance) is
# measured again without the lock once a few steps are spent; padded past 256 bytes it is
# measured without the lock from the start. Both must give what the short call gives.
HUGE_CURVES = "M0 0" + " C1e30 0 -1e30 1e30 1e30 1e30" * 4
MEASURING = [
    ("path_length", (HUGE_CURVES, None)), ("path_length", (HUGE_CURVES + " Q", None)),
    ("path_length", (BAR, 1e-12)), ("path_length", (BAR, None)),
    ("path_metrics_json", (HUGE_CURVES, 3, None)),
    ("point_at_length_json", (HUGE_CURVES, 1e30, None)), ("path_bbox_json", (HUGE_CURVES, 2)),
]


@pytest.mark.parametrize("name, args", MEASURING)
def test_short_path_data_measures_as_long_path_data(name, args):
    padded = args[0] + " " * 300
    function = getattr(tarnel, name)
    assert outcome(lambda: function(*args)) == outcome(lambda: function(padded, *args[1:]))


def outcome(call):
    try:
        return "returned", call()
    except Exception as error:  # the failure, compared as its type and message
        return type(error).__name__, str(error)


def test_the_table_calls_every_public_function(pngs):
    names = {name for name, _ in public_calls(pngs)}
    functions = {name for name in tarnel.__all__ if callable(getattr(tarnel, name))} - {"PathData"}
    methods = {f"PathData.{name}" for name in dir(tarnel.PathData) if not name.startswith("_")}
    assert functions | methods <= names


def test_eight_threads_give_what_serial_calls_give(pngs):
    calls = public_calls(pngs)
    serial = [outcome(call) for _, call in calls]
    start = threading.Barrier(8)

    def worker(seed):
        # Each thread runs the whole table twice, in its own order.
        order = list(range(len(calls))) * 2
        random.Random(seed).shuffle(order)
        start.wait()
        return [(k, outcome(calls[k][1])) for k in order]

    with ThreadPoolExecutor(8) as pool:
        results = list(pool.map(worker, range(8)))
    for per_thread in results:
        for k, got in per_thread:
            assert got == serial[k], calls[k][0]


def test_a_shared_pathdata_is_never_seen_half_edited():
    # Integer coordinates stay exact, so n moves of (1, 0) are one move of (n, 0).
    start = "M0 0" + " L1 2 L3 4 C5 6 7 8 9 10" * 3000
    shared = tarnel.PathData.parse(start)
    states = {}

    def state(moves):
        if moves not in states:
            path = tarnel.PathData.parse(start)
            path.translate(moves, 0)
            states[moves] = path.to_string()
        return states[moves]

    barrier = threading.Barrier(8)

    def worker(index):
        # Each thread keeps trying until 10 of its calls got through: refused calls are quick.
        moved, seen = 0, []
        barrier.wait()
        while moved + len(seen) < 10:
            try:
                if index % 2:
                    shared.translate(1, 0)
                    moved += 1
                else:
                    seen.append(shared.to_string())
            except RuntimeError as error:
                assert str(error) == "PathData is already in use by another call or thread"
            time.sleep(0)
        return moved, seen

    with ThreadPoolExecutor(8) as pool:
        results = list(pool.map(worker, range(8)))
    total = sum(moved for moved, _ in results)
    assert shared.to_string() == state(total)
    for _, seen in results:
        for text in seen:
            # A reader sees the path after some whole number of moves, never between two.
            moves = int(text.split()[0][1:])
            assert text == state(moves)


# ---------------------------------------------------------------------------------------------
# Ctrl-C. Each input takes well over a second of work; the signal comes a quarter second of work
# into the call, so a call that ran on to its end would answer it too late. Work is counted as the
# process's processor time, which other processes on a busy machine do not stretch.

def large_document():
    return many_shapes(40000)


def stroked_arcs(paths, arcs):
    """Stroked paths of many arcs, all alike: mergePaths weighs every pair of neighbours for
    joining and convertPathData rewrites every arc, a few seconds of work in all."""
    d = "".join(f" a{3 + k % 5}.25 {2 + k % 7}.5 {k % 90} {k % 2} 1 {k % 11}.125 {k % 3 - 1}.75"
                for k in range(arcs))
    parts = "".join(f'<path fill="none" stroke="#000" stroke-width="2" d="M{i % 997} {i % 991}{d}"/>'
                    for i in range(paths))
    return f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1000 1000">{parts}</svg>'


def plugin_alone(name):
    return json.dumps({"preset": "none", "plugins": [{"name": name}]})


def large_png(folder):
    path = folder / "speckled.png"
    path.write_bytes(png_bytes(3000, 3000, 0, speckled_rows(3000, 3000, 7)))
    return str(path)


LONG_CALLS = {
    "optimize": lambda folder: (tarnel.optimize_svg, large_document(), None),
    # Each stage of the optimizer answers too, the long ones included.
    "mergePaths": lambda folder: (
        tarnel.optimize_svg, stroked_arcs(8000, 200), plugin_alone("mergePaths")),
    "convertPathData": lambda folder: (
        tarnel.optimize_svg, stroked_arcs(6000, 500), plugin_alone("convertPathData")),
    "trace": lambda folder: (tarnel.trace_png, large_png(folder), None),
    "centerline": lambda folder: (
        tarnel.centerline_path_data_json,
        "M0 0 H1000 V1000 H0 Z M300 300 V700 H700 V300 Z", '{"scale": 4, "max_size": 4100}'),
}

# Under AddressSanitizer the work between two checks takes several times as long.
LATENCY = 1.5 if SANITIZED else 0.5


@pytest.mark.skipif("tsan" in os.environ.get("LD_PRELOAD", ""),
                    reason="ThreadSanitizer slows this work some sixty times")
@pytest.mark.parametrize("name", LONG_CALLS)
def test_ctrl_c_stops_a_long_call(name, tmp_path):
    function, *args = LONG_CALLS[name](tmp_path)
    # A process started in the background of a shell (as CI may start it) inherits SIGINT
    # ignored, and Python then leaves it ignored: install Python's own handler for this test.
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    began, sent = time.process_time(), []
    finished = threading.Event()

    def interrupt():
        while not finished.is_set() and time.process_time() < began + 0.25:
            time.sleep(0.002)
        if not finished.is_set():  # a call that ended first has failed the test already
            sent.append(time.process_time())
            os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Thread(target=interrupt)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            function(*args)
        stopped = time.process_time()
    finally:
        finished.set()
        timer.join()
        signal.signal(signal.SIGINT, previous)
    assert stopped - sent[0] < LATENCY
