// The PathData class: one parsed path kept between calls and edited in place.

#include <atomic>
#include <cmath>
#include <mutex>
#include <new>
#include <vector>
#include <string>

#include "module/docstrings.hpp"
#include "module/registry.hpp"
#include "pathdata/matrix.hpp"
#include "pathdata/numbers.hpp"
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

}  // namespace
}  // namespace tarnel::py

// Defines a PathData method `NAME`; the body receives `self` (with its access held) and `args`.
#define TARNEL_METHOD(NAME, TEXT_SIGNATURE, ACCESS)                                           \
    static PyObject* method_##NAME(::tarnel::py::PyPathData* self, ::tarnel::py::Args& args); \
    constexpr const char* doc_##NAME = TEXT_SIGNATURE "\n--\n\n";                             \
    static PyObject* entry_##NAME(PyObject* self, PyObject* const* a, Py_ssize_t n,           \
                                  PyObject* kw) {                                             \
        return ::tarnel::py::call(                                                            \
            TARNEL_SIGNATURE(TEXT_SIGNATURE), a, n, kw, [self](::tarnel::py::Args& args) {    \
                auto* object = reinterpret_cast<::tarnel::py::PyPathData*>(self);             \
                ::tarnel::py::Borrow hold(object, ::tarnel::py::Access::ACCESS);              \
                return method_##NAME(object, args);                                           \
            });                                                                               \
    }                                                                                         \
    static PyObject* method_##NAME([[maybe_unused]] ::tarnel::py::PyPathData* self,           \
                                   [[maybe_unused]] ::tarnel::py::Args& args)

namespace tarnel::py {
namespace {

#define PARSE_SIGNATURE "parse(path_data)"

PyObject* entry_parse(PyObject*, PyObject* const* a, Py_ssize_t n, PyObject* kw) {
    return call(TARNEL_SIGNATURE(PARSE_SIGNATURE), a, n, kw,
                [](Args& args) {
                    auto text = args.text(0);
                    return new_pathdata(unlocked_unless_small(
                        text.size(), [&] { return PathDataCore::parse(text); }));
                });
}

TARNEL_METHOD(apply_operation, "apply_operation($self, operation, decimals)", Exclusive) {
    auto operation = args.text(0);
    args.opt_count(1);  // accepted for compatibility; operations carry no decimals
    return edit(self, [&](PathDataCore& core) { core.apply_operation(operation); },
                operation.size());
}

TARNEL_METHOD(transform, "transform($self, matrix)", Exclusive) {
    std::vector<double> values = args.number_list(0);
    for (const double value : values) finite_argument(value, "every matrix value");
    AffineMatrix matrix = affine_from_values(values);
    return edit(self, [&](PathDataCore& core) { core.transform(matrix); });
}

TARNEL_METHOD(translate, "translate($self, dx, dy)", Exclusive) {
    double dx = finite_argument(args.number(0), "dx");
    double dy = finite_argument(args.number(1), "dy");
    AffineMatrix matrix{1, 0, 0, 1, dx, dy};
    return edit(self, [&](PathDataCore& core) { core.transform(matrix); });
}

TARNEL_METHOD(scale, "scale($self, kx, ky)", Exclusive) {
    double kx = finite_argument(args.number(0), "kx");
    double ky = finite_argument(args.number(1), "ky");
    AffineMatrix matrix{kx, 0, 0, ky, 0, 0};
    return edit(self, [&](PathDataCore& core) { core.transform(matrix); });
}

TARNEL_METHOD(rotate, "rotate($self, ox, oy, degrees)", Exclusive) {
    double ox = finite_argument(args.number(0), "ox");
    double oy = finite_argument(args.number(1), "oy");
    double theta = finite_argument(args.number(2), "degrees") * DEGREES_TO_RADIANS;
    double c = std::cos(theta), s = std::sin(theta);
    AffineMatrix matrix = AffineMatrix{1, 0, 0, 1, ox, oy}
                              .multiply(AffineMatrix{c, s, -s, c, 0, 0})
                              .multiply(AffineMatrix{1, 0, 0, 1, -ox, -oy});
    return edit(self, [&](PathDataCore& core) { core.transform(matrix); });
}

TARNEL_METHOD(set_relative, "set_relative($self, relative)", Exclusive) {
    self->core.relative = args.flag(0);
    return none();
}

TARNEL_METHOD(reverse, "reverse($self, item_index)", Exclusive) {
    auto item_index = args.opt_count(0);
    return edit(self, [&](PathDataCore& core) { core.reverse(item_index); });
}

TARNEL_METHOD(change_origin, "change_origin($self, item_index, subpath)", Exclusive) {
    auto item_index = args.count(0);
    bool subpath = args.opt_flag(1).value_or(false);
    return edit(self, [&](PathDataCore& core) { core.change_origin(item_index, subpath); });
}

TARNEL_METHOD(optimize, "optimize($self, profile)", Exclusive) {
    auto profile = args.opt_text(0);
    return edit(self, [&](PathDataCore& core) { core.optimize(profile); },
                profile ? profile->size() : 0);
}

TARNEL_METHOD(to_cubics, "to_cubics($self)", Exclusive) {
    return edit(self, [](PathDataCore& core) { core.to_cubics(); });
}

TARNEL_METHOD(to_string, "to_string($self, decimals=4, minify=False)", Shared) {
    auto decimals = args.count(0, 4);
    auto minify = args.flag(1, false);
    const PathDataCore& core = self->core;
    return to_py(finite_or_refused(unlocked_unless_short(core, 0, [&] {
        return serialize_path(core.segments, decimals, minify, core.relative, core.options);
    }), "PathData"));
}

TARNEL_METHOD(command_items_json, "command_items_json($self)", Shared) {
    return to_py(unlocked_unless_short(self->core, 0,
                                       [&] { return command_items_json(self->core.segments); }));
}

// Pickling: a PathData crosses to another process (a process pool, a cluster's worker) as its
// state (its exact path text, its relative flag, its optimizer options) set by __setstate__ on
// a path made by PathData.parse. An optimized path may have no segments left, which no path
// text parses to: the state carries the text, the empty one included.
TARNEL_METHOD(reduce, "__reduce__($self)", Shared) {
    const PathDataCore& core = self->core;
    const std::string text = exact_path_text(core.segments);
    PyObject* options = PyDict_New();
    if (options == nullptr) return nullptr;
    for (const auto& [name, on] : core.options.named()) {
        if (PyDict_SetItemString(options, std::string(name).c_str(), on ? Py_True : Py_False) != 0) {
            Py_DECREF(options);
            return nullptr;
        }
    }
    PyObject* parse = PyObject_GetAttrString(reinterpret_cast<PyObject*>(the_type), "parse");
    return Py_BuildValue("(N(s)(NON))", parse, "M0 0", to_py(text),
                         core.relative ? Py_True : Py_False, options);
}

TARNEL_METHOD(setstate, "__setstate__($self, state)", Exclusive) {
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
TARNEL_METHOD(copy, "__copy__($self)", Shared) {
    return new_pathdata(self->core);
}

TARNEL_METHOD(deepcopy, "__deepcopy__($self, memo)", Shared) {
    return new_pathdata(self->core);
}

// The table row of a method defined by TARNEL_METHOD, with the documentation given there.
#define TARNEL_METHOD_DEF(NAME) \
    { #NAME, (PyCFunction)(void (*)(void))entry_##NAME, METH_FASTCALL | METH_KEYWORDS, doc_##NAME }

PyMethodDef pathdata_methods[] = {
    {"parse", (PyCFunction)(void (*)(void))entry_parse, METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     PARSE_SIGNATURE "\n--\n\n"},
    TARNEL_METHOD_DEF(apply_operation),
    TARNEL_METHOD_DEF(transform),
    TARNEL_METHOD_DEF(translate),
    TARNEL_METHOD_DEF(scale),
    TARNEL_METHOD_DEF(rotate),
    TARNEL_METHOD_DEF(set_relative),
    TARNEL_METHOD_DEF(reverse),
    TARNEL_METHOD_DEF(change_origin),
    TARNEL_METHOD_DEF(optimize),
    TARNEL_METHOD_DEF(to_cubics),
    TARNEL_METHOD_DEF(to_string),
    TARNEL_METHOD_DEF(command_items_json),
    {"__reduce__", (PyCFunction)(void (*)(void))entry_reduce, METH_FASTCALL | METH_KEYWORDS,
     doc_reduce},
    {"__setstate__", (PyCFunction)(void (*)(void))entry_setstate, METH_FASTCALL | METH_KEYWORDS,
     doc_setstate},
    {"__copy__", (PyCFunction)(void (*)(void))entry_copy, METH_FASTCALL | METH_KEYWORDS, doc_copy},
    {"__deepcopy__", (PyCFunction)(void (*)(void))entry_deepcopy, METH_FASTCALL | METH_KEYWORDS,
     doc_deepcopy},
    {nullptr, nullptr, 0, nullptr},
};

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

PyType_Slot pathdata_slots[] = {
    {Py_tp_richcompare, reinterpret_cast<void*>(&pathdata_richcompare)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&pathdata_dealloc)},
    {Py_tp_new, reinterpret_cast<void*>(&pathdata_new)},
    {Py_tp_repr, reinterpret_cast<void*>(&pathdata_repr)},
    {Py_tp_methods, pathdata_methods},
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
    static std::once_flag documented;
    std::call_once(documented, [] {
        for (PyMethodDef* def = pathdata_methods; def->ml_name != nullptr; ++def) {
            attach_docstring(*def, std::string("PathData.") + def->ml_name);
        }
    });
    if (the_type == nullptr) {
        PyObject* type = PyType_FromSpec(&pathdata_spec);
        if (type == nullptr) return nullptr;
        the_type = reinterpret_cast<PyTypeObject*>(type);  // kept for the life of the process
    }
    Py_INCREF(reinterpret_cast<PyObject*>(the_type));
    return reinterpret_cast<PyObject*>(the_type);
}

}  // namespace tarnel::py
