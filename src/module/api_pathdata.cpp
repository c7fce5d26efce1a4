// The PathData class: one parsed path kept between calls and edited in place.

#include <atomic>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "common/numbers.hpp"
#include "module/docs.hpp"
#include "module/registry.hpp"
#include "pathdata/matrix.hpp"
#include "pathdata/path.hpp"
#include "pathdata/serialize.hpp"

namespace tarnel::py {
namespace {

struct PyPathData {
    PyObject_HEAD PathDataCore core;
    // 0 free, > 0 shared by that many readers, -1 held by a writer. Calls run without the
    // interpreter lock, so threads change it at the same time.
    std::atomic<int> borrow;
};

enum class Access { Shared, Exclusive };

// Holds the object's access for one call. A conflicting call, re-entrant or from another thread,
// raises RuntimeError at once instead of waiting: a wait with the interpreter lock held could
// deadlock against the call it waits for.
class Borrow {
public:
    Borrow(PyPathData* self, Access access) : self_(self), access_(access) {
        int seen = self->borrow.load(std::memory_order_relaxed);
        do {
            bool busy = access == Access::Exclusive ? seen != 0 : seen < 0;
            if (busy) {
                PyErr_SetString(PyExc_RuntimeError,
                                "PathData is already in use by another call or thread");
                throw PyErrorSet{};
            }
        } while (!self->borrow.compare_exchange_weak(
            seen, access == Access::Exclusive ? -1 : seen + 1, std::memory_order_acquire,
            std::memory_order_relaxed));
    }
    ~Borrow() {
        if (access_ == Access::Exclusive) {
            self_->borrow.store(0, std::memory_order_release);
        } else {
            self_->borrow.fetch_sub(1, std::memory_order_release);
        }
    }
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;

private:
    PyPathData* self_;
    Access access_;
};

// A path of at most this many segments is edited and written with the interpreter lock kept,
// as short path data is parsed (SMALL_PATH_BYTES holds about as many): every method's work grows
// with the segments alone, so such a call takes a few microseconds, less than handing the lock
// over and taking it back under busy threads.
constexpr std::size_t SMALL_PATH_SEGMENTS = 16;

// unlocked_unless_small of the text arguments, for a short path; unlocked(work) for the others.
template <class Work>
auto unlocked_unless_short(const PathDataCore& core, std::size_t argument_bytes, Work&& work)
    -> decltype(work()) {
    if (core.segments.size() > SMALL_PATH_SEGMENTS) return unlocked(work);
    return unlocked_unless_small(argument_bytes, work);
}

// Runs one edit, without the interpreter lock unless the path is short; the core routines build
// their new segment list and swap it in only on success, so a failure leaves the object exactly
// as it was.
template <class Edit>
PyObject* edit(PyPathData* self, Edit change, std::size_t argument_bytes = 0) {
    unlocked_unless_short(self->core, argument_bytes, [&] { change(self->core); });
    return none();
}

PyTypeObject* the_type = nullptr;

PyObject* new_pathdata(PathDataCore core) {
    auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(the_type, Py_tp_alloc));
    PyObject* obj = alloc(the_type, 0);
    if (obj == nullptr) return nullptr;
    auto* self = reinterpret_cast<PyPathData*>(obj);
    new (&self->core) PathDataCore(std::move(core));
    new (&self->borrow) std::atomic<int>(0);
    return obj;
}

// The longest path text a repr shows; a longer one is cut there and ends with "...".
constexpr std::size_t REPR_PATH_CHARS = 60;

// "<tarnel.PathData 'M0 0 L10 0'>": the path as to_string() writes it at its defaults. Only the
// segments the shown text needs are written, so a huge path costs no more than a short one.
PyObject* pathdata_repr(PyObject* obj) {
    return guarded([&]() -> PyObject* {
        auto* self = reinterpret_cast<PyPathData*>(obj);
        Borrow hold(self, Access::Shared);
        const PathDataCore& core = self->core;
        PathWriter writer(4, false, core.relative, core.options);
        for (const Segment& segment : core.segments) {
            if (writer.size() > REPR_PATH_CHARS) break;
            writer.add(segment);
        }
        std::string text = "<tarnel.PathData '";
        if (writer.size() > REPR_PATH_CHARS) {
            text.append(writer.text().substr(0, REPR_PATH_CHARS - 3)).append("...");
        } else {
            text += writer.text();
        }
        return to_py(text + "'>");
    });
}

// Objects come from PathData.parse only; calling the class says so.
PyObject* pathdata_new(PyTypeObject*, PyObject*, PyObject*) {
    PyErr_SetString(PyExc_TypeError,
                    "cannot create 'tarnel.PathData' instances; use PathData.parse(path_data)");
    return nullptr;
}

void pathdata_dealloc(PyObject* obj) {
    PyTypeObject* type = Py_TYPE(obj);
    reinterpret_cast<PyPathData*>(obj)->core.~PathDataCore();
    auto release = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
    release(obj);
    Py_DECREF(reinterpret_cast<PyObject*>(type));
}

// A method's wrapper: the object, with its access held, and the arguments; a new reference.
using MethodWrapper = PyObject* (*)(PyPathData* self, Args& args);

// The entry point of a PathData method: a fast call with keywords that holds the object's access
// for the call, taken after matching the arguments and before converting them.
template <MethodWrapper W, Access A>
struct MethodEntry {
    static inline const Signature* signature = nullptr;
    static PyObject* fast(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
        return call(*signature, args, nargs, kwnames, [self](Args& matched) {
            auto* object = reinterpret_cast<PyPathData*>(self);
            Borrow hold(object, A);
            return W(object, matched);
        });
    }
};

// The row of the PathData method whose wrapper is W, called with the object's access A.
template <MethodWrapper W, Access A>
Function method_row(const char* name, const char* parameters, const char* doc) {
    return Function{name,
                    parameters,
                    (PyCFunction)(void (*)(void))MethodEntry<W, A>::fast,
                    METH_FASTCALL | METH_KEYWORDS,
                    &MethodEntry<W, A>::signature,
                    doc};
}

PyObject* parse(Args& args) {
    auto text = args.text(0);
    return new_pathdata(
        unlocked_unless_small(text.size(), [&] { return PathDataCore::parse(text); }));
}

PyObject* apply_operation(PyPathData* self, Args& args) {
    auto operation = args.text(0);
    args.opt_count(1);  // accepted for compatibility; operations carry no decimals
    return edit(
        self, [&](PathDataCore& core) { core.apply_operation(operation); }, operation.size());
}

PyObject* transform(PyPathData* self, Args& args) {
    std::vector<double> values = args.number_list(0);
    for (const double value : values) finite_argument(value, "every matrix value");
    AffineMatrix matrix = affine_from_values(values);
    return edit(self, [&](PathDataCore& core) { core.transform(matrix); });
}

PyObject* translate(PyPathData* self, Args& args) {
    double dx = finite_argument(args.number(0), "dx");
    double dy = finite_argument(args.number(1), "dy");
    AffineMatrix matrix{1, 0, 0, 1, dx, dy};
    return edit(self, [&](PathDataCore& core) { core.transform(matrix); });
}

PyObject* scale(PyPathData* self, Args& args) {
    double kx = finite_argument(args.number(0), "kx");
    double ky = finite_argument(args.number(1), "ky");
    AffineMatrix matrix{kx, 0, 0, ky, 0, 0};
    return edit(self, [&](PathDataCore& core) { core.transform(matrix); });
}

PyObject* rotate(PyPathData* self, Args& args) {
    double ox = finite_argument(args.number(0), "ox");
    double oy = finite_argument(args.number(1), "oy");
    double theta = finite_argument(args.number(2), "degrees") * DEGREES_TO_RADIANS;
    double c = std::cos(theta), s = std::sin(theta);
    AffineMatrix matrix = AffineMatrix{1, 0, 0, 1, ox, oy}
                              .multiply(AffineMatrix{c, s, -s, c, 0, 0})
                              .multiply(AffineMatrix{1, 0, 0, 1, -ox, -oy});
    return edit(self, [&](PathDataCore& core) { core.transform(matrix); });
}

PyObject* set_relative(PyPathData* self, Args& args) {
    self->core.relative = args.flag(0);
    return none();
}

PyObject* reverse(PyPathData* self, Args& args) {
    auto item_index = args.opt_count(0);
    return edit(self, [&](PathDataCore& core) { core.reverse(item_index); });
}

PyObject* change_origin(PyPathData* self, Args& args) {
    auto item_index = args.count(0);
    bool subpath = args.opt_flag(1).value_or(false);
    return edit(self, [&](PathDataCore& core) { core.change_origin(item_index, subpath); });
}

PyObject* optimize(PyPathData* self, Args& args) {
    auto profile = args.opt_text(0);
    return edit(
        self, [&](PathDataCore& core) { core.optimize(profile); }, profile ? profile->size() : 0);
}

PyObject* to_cubics(PyPathData* self, Args&) {
    return edit(self, [](PathDataCore& core) { core.to_cubics(); });
}

PyObject* to_string(PyPathData* self, Args& args) {
    auto decimals = args.count(0, 4);
    auto minify = args.flag(1, false);
    const PathDataCore& core = self->core;
    return to_py(finite_or_refused(unlocked_unless_short(core, 0,
                                                         [&] {
                                                             return serialize_path(
                                                                 core.segments, decimals, minify,
                                                                 core.relative, core.options);
                                                         }),
                                   "PathData"));
}

PyObject* command_items_json(PyPathData* self, Args&) {
    return to_py(unlocked_unless_short(self->core, 0,
                                       [&] { return command_items_json(self->core.segments); }));
}

// Pickling: a PathData crosses to another process (a process pool, a cluster's worker) as its
// state (its exact path text, its relative flag, its optimizer options) set by __setstate__ on
// a path made by PathData.parse. An optimized path may have no segments left, which no path
// text parses to: the state carries the text, the empty one included.
PyObject* reduce(PyPathData* self, Args&) {
    const PathDataCore& core = self->core;
    const std::string text = exact_path_text(core.segments);
    PyObject* options = PyDict_New();
    if (options == nullptr) return nullptr;
    for (const auto& [name, on] : core.options.named()) {
        PyObject* flag = on ? Py_True : Py_False;
        if (PyDict_SetItemString(options, std::string(name).c_str(), flag) != 0) {
            Py_DECREF(options);
            return nullptr;
        }
    }
    PyObject* parse = PyObject_GetAttrString(reinterpret_cast<PyObject*>(the_type), "parse");
    return Py_BuildValue("(N(s)(NON))", parse, "M0 0", to_py(text),
                         core.relative ? Py_True : Py_False, options);
}

PyObject* setstate(PyPathData* self, Args& args) {
    PyObject* state = args.object(0);
    const auto refuse = [] {
        PyErr_SetString(PyExc_TypeError,
                        "PathData state must be a tuple (path_data: str, relative: bool, "
                        "options: dict[str, bool])");
        throw PyErrorSet{};
    };
    if (!PyTuple_Check(state) || PyTuple_Size(state) != 3) refuse();
    PyObject* text = PyTuple_GetItem(state, 0);
    PyObject* relative = PyTuple_GetItem(state, 1);
    PyObject* given = PyTuple_GetItem(state, 2);
    if (!PyUnicode_Check(text) || (relative != Py_True && relative != Py_False) ||
        !PyDict_Check(given)) {
        refuse();
    }
    Py_ssize_t text_size = 0;
    const char* text_utf8 = PyUnicode_AsUTF8AndSize(text, &text_size);
    if (text_utf8 == nullptr) throw PyErrorSet{};
    const std::string_view path_text(text_utf8, static_cast<std::size_t>(text_size));
    PathOptions options;
    Py_ssize_t pos = 0;
    PyObject *key = nullptr, *value = nullptr;
    while (PyDict_Next(given, &pos, &key, &value)) {
        if (!PyUnicode_Check(key) || (value != Py_True && value != Py_False)) refuse();
        Py_ssize_t size = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(key, &size);
        if (utf8 == nullptr) throw PyErrorSet{};
        options.set_named(std::string_view(utf8, static_cast<std::size_t>(size)), value == Py_True);
    }
    // Parsed before anything changes: a bad text leaves the object as it was.
    std::vector<Segment> segments;
    if (!path_text.empty()) segments = PathDataCore::parse(path_text).segments;
    self->core.segments = std::move(segments);
    self->core.options = std::move(options);
    self->core.relative = relative == Py_True;
    return none();
}

// Copies share nothing with their original.
PyObject* copy(PyPathData* self, Args&) {
    return new_pathdata(self->core);
}

PyObject* deepcopy(PyPathData* self, Args&) {
    return new_pathdata(self->core);
}

// The methods of PathData, each row beside the name of its wrapper above.
std::span<const Function> method_rows() {
    static const Function table[] = {
        function_row<&parse>(
            "parse", "(path_data)",
            "Parses SVG path data into a new PathData.\n\n"
            "Args:\n    path_data: SVG path data.\n\n"
            "Returns:\n    A PathData holding the path (absolute output, no optimizer options).\n\n"
            "Raises:\n    ValueError: path data that does not parse.",
            METH_STATIC),
        method_row<&apply_operation, Access::Exclusive>(
            "apply_operation", "($self, operation, decimals)",
            "Applies one operation text to the path.\n\n"
            "Args:\n"
            "    operation: \"translate:tx,ty\", \"scale:sx,sy\", \"rotate:cx,cy,degrees\",\n"
            "        \"matrix(a b c d e f)\", \"relative\", \"absolute\", \"optimize:profile\",\n"
            "        \"reverse\" or \"reverse:index\", "
            "\"origin:index\" or \"origin:index:subpath\",\n"
            "        \"toCubics\".\n"
            "    decimals: accepted and not used (int >= 0 or None). Must be passed.\n\n"
            "Raises:\n    ValueError: an unknown operation or bad arguments."),
        method_row<&transform, Access::Exclusive>(
            "transform", "($self, matrix)",
            "Maps the path by an affine matrix (arcs become cubic curves).\n\n"
            "Args:\n" MATRIX_ARG "\n" MATRIX_RAISES),
        method_row<&translate, Access::Exclusive>("translate", "($self, dx, dy)",
                                                  "Moves the path.\n\nArgs:\n    dx, dy: offsets."),
        method_row<&scale, Access::Exclusive>(
            "scale", "($self, kx, ky)",
            "Scales the path about the origin.\n\nArgs:\n    kx, ky: factors."),
        method_row<&rotate, Access::Exclusive>(
            "rotate", "($self, ox, oy, degrees)",
            "Rotates the path about a point.\n\n"
            "Args:\n    ox, oy: centre of the rotation.\n"
            "    degrees: angle in degrees; positive turns from the x axis toward the y axis."),
        method_row<&set_relative, Access::Exclusive>(
            "set_relative", "($self, relative)",
            "Chooses relative or absolute output for to_string().\n\n"
            "Args:\n    relative: True for relative commands."),
        method_row<&reverse, Access::Exclusive>(
            "reverse", "($self, item_index)",
            "Reverses the direction of subpaths.\n\n"
            "Args:\n"
            "    item_index: index of a segment whose subpath is reversed, or None for every\n"
            "        subpath. Must be passed.\n\n"
            "Raises:\n    ValueError: an index beyond the path."),
        method_row<&change_origin, Access::Exclusive>(
            "change_origin", "($self, item_index, subpath)",
            "Moves the start of a closed subpath, or a subpath to the front.\n\n"
            "Args:\n"
            "    item_index: the segment that becomes its closed subpath's start; with subpath\n"
            "        True, the index of the subpath moved to the front.\n"
            "    subpath: True, or False or None. Must be passed.\n\n"
            "Raises:\n    ValueError: an index beyond the path, or a subpath that is not closed."),
        method_row<&optimize, Access::Exclusive>(
            "optimize", "($self, profile)",
            "Rewrites the path so that it writes shorter.\n\n"
            "Args:\n"
            "    profile: \"safe\", \"size\", \"closed\", \"all\", a comma-separated list of\n"
            "        options (useShorthands, useReverse...), "
            "or None for \"safe\". Must be passed.\n"
            "        The profile's output options stay on for later to_string() calls.\n\n"
            "Raises:\n    ValueError: an unknown option name."),
        method_row<&to_cubics, Access::Exclusive>(
            "to_cubics", "($self)",
            "Converts every line, quadratic and arc of the path to cubic curves.\n\n"
            "Output becomes absolute."),
        method_row<&to_string, Access::Shared>(
            "to_string", "($self, decimals=4, minify=False)",
            "Writes the path as path data.\n\n"
            "Args:\n" PATH_OUT_ARGS "\n"
            "Returns:\n    The path data, relative after set_relative(True), with the shorthands\n"
            "    chosen by optimize()."),
        method_row<&command_items_json, Access::Shared>(
            "command_items_json", "($self)",
            "Lists the path's segments as JSON.\n\n"
            "Returns:\n    Compact JSON text as parse_path_json gives: {\"args\", \"command\", "
            "\"index\"}\n"
            "    per segment, absolute and unrounded."),
        method_row<&reduce, Access::Shared>(
            "__reduce__", "($self)",
            "Pickles the path: its exact path text and its output settings,\n"
            "restored by __setstate__."),
        method_row<&setstate, Access::Exclusive>(
            "__setstate__", "($self, state)",
            "Restores a pickled path.\n\n"
            "Args:\n    state: (path_data: exact path text, \"\" for no segments; relative: bool;\n"
            "        options: dict of optimizer option name to bool).\n\n"
            "Raises:\n"
            "    TypeError: a state of another shape. ValueError: path data that does not\n"
            "        parse."),
        method_row<&copy, Access::Shared>("__copy__", "($self)",
                                          "Returns an independent copy of the path."),
        method_row<&deepcopy, Access::Shared>(
            "__deepcopy__", "($self, memo)",
            "Returns an independent copy of the path (memo is not used)."),
    };
    return table;
}

// Two points with the same coordinates (0.0 and -0.0 alike; a NaN equals nothing).
bool same_point(Point a, Point b) {
    return a.x == b.x && a.y == b.y;
}

bool same_geometry(const SegmentGeometry& a, const SegmentGeometry& b) {
    if (a.index() != b.index()) return false;
    if (const auto* x = std::get_if<CubicGeometry>(&a)) {
        const auto& y = std::get<CubicGeometry>(b);
        return same_point(x->c1, y.c1) && same_point(x->c2, y.c2);
    }
    if (const auto* x = std::get_if<QuadraticGeometry>(&a)) {
        return same_point(x->control, std::get<QuadraticGeometry>(b).control);
    }
    if (const auto* x = std::get_if<ArcGeometry>(&a)) {
        const auto& y = std::get<ArcGeometry>(b);
        return x->rx == y.rx && x->ry == y.ry && x->x_axis_rotation == y.x_axis_rotation &&
               x->large_arc == y.large_arc && x->sweep == y.sweep;
    }
    return true;
}

// Equal paths have the same segments and write the same text: the same relative flag and
// optimizer options too.
bool same_path(const PathDataCore& a, const PathDataCore& b) {
    if (a.relative != b.relative || a.options != b.options) return false;
    if (a.segments.size() != b.segments.size()) return false;
    for (std::size_t i = 0; i < a.segments.size(); ++i) {
        const Segment& x = a.segments[i];
        const Segment& y = b.segments[i];
        if (x.command != y.command || x.index != y.index || !same_point(x.start, y.start) ||
            !same_point(x.end, y.end) || !same_geometry(x.geometry, y.geometry)) {
            return false;
        }
    }
    return true;
}

PyObject* pathdata_richcompare(PyObject* left, PyObject* right, int op) {
    if ((op != Py_EQ && op != Py_NE) || !PyObject_TypeCheck(right, the_type)) {
        Py_RETURN_NOTIMPLEMENTED;
    }
    return guarded([&]() -> PyObject* {
        auto* a = reinterpret_cast<PyPathData*>(left);
        auto* b = reinterpret_cast<PyPathData*>(right);
        Borrow hold_a(a, Access::Shared);
        Borrow hold_b(b, Access::Shared);
        const bool equal = same_path(a->core, b->core);
        return PyBool_FromLong((op == Py_EQ) == equal ? 1 : 0);
    });
}

// The class's own docstring (it has no text signature: it is not called).
const char PATHDATA_DOC[] = R"(A parsed SVG path kept between calls and edited in place.

Make one with PathData.parse(path_data); calling the class raises TypeError. Every editing
method changes the object and returns None; a failing edit raises ValueError and leaves the
path as it was. to_string() and command_items_json() read it. Two PathData with the same segments
and output settings compare equal; a PathData pickles and copies (copy.copy, copy.deepcopy), so
it crosses a process pool.)";

PyType_Slot pathdata_slots[] = {
    {Py_tp_richcompare, reinterpret_cast<void*>(&pathdata_richcompare)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&pathdata_dealloc)},
    {Py_tp_new, reinterpret_cast<void*>(&pathdata_new)},
    {Py_tp_repr, reinterpret_cast<void*>(&pathdata_repr)},
    {Py_tp_methods, nullptr},  // the definitions of method_rows, set before the type is made
    {Py_tp_doc, const_cast<char*>(PATHDATA_DOC)},
    {0, nullptr},
};

// The class belongs to the package users import: its module is "tarnel".
PyType_Spec pathdata_spec = {
    "tarnel.PathData",
    static_cast<int>(sizeof(PyPathData)),
    0,
    // Immutable: a class attribute such as __new__ set from Python would let object.__new__
    // make an instance whose path was never constructed.
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
    pathdata_slots,
};

}  // namespace

PyObject* pathdata_type() {
    if (the_type == nullptr) {
        static PyMethodDef* const methods = define_functions({method_rows()});
        for (PyType_Slot* slot = pathdata_slots; slot->slot != 0; ++slot) {
            if (slot->slot == Py_tp_methods) slot->pfunc = methods;
        }
        PyObject* type = PyType_FromSpec(&pathdata_spec);
        if (type == nullptr) return nullptr;
        the_type = reinterpret_cast<PyTypeObject*>(type);  // kept for the life of the process
    }
    Py_INCREF(reinterpret_cast<PyObject*>(the_type));
    return reinterpret_cast<PyObject*>(the_type);
}

}  // namespace tarnel::py
