#pragma once
// Stopping long work early. The host running the core (the Python module) installs a query for
// the work of one thread; long loops call check_interrupt() at points spread through the work
// (per row, per element, per pass: never per pixel or per number), and when the query says stop
// the work unwinds by Interrupted and has no result.

#include <cstdint>

namespace tarnel {

// Thrown out of work the host asked to stop. It is no TarnelError on purpose: nothing that turns
// failures into messages or falls back on a failure may catch it.
struct Interrupted {};

// The host's question "must the work on this thread stop now?", asked on the working thread at
// most every INTERRUPT_INTERVAL_NS of work.
using InterruptQuery = bool (*)();

inline constexpr std::int64_t INTERRUPT_INTERVAL_NS = 20'000'000;

// Only every INTERRUPT_CLOCK_STRIDE-th check reads the clock. Checks come per element or per
// row, a few microseconds of work apart, and reading the clock at each cost a tenth of the
// optimizer's time on small documents; a check point that does milliseconds of work delays the
// answer by at most this many of them.
inline constexpr std::uint32_t INTERRUPT_CLOCK_STRIDE = 8;

namespace detail {
struct InterruptState {
    InterruptQuery query;
    std::int64_t next_ns;     // the monotonic clock's time of the next query
    std::uint32_t countdown;  // checks left before the clock is read
};
extern thread_local constinit InterruptState interrupt_state;
void ask_interrupt_query();
}  // namespace detail

// Installs query for the work this thread does while the scope lasts (nullptr: none).
class InterruptScope {
public:
    explicit InterruptScope(InterruptQuery query);
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

private:
    detail::InterruptState previous_;
};

// Throws Interrupted when the installed query says stop. Without a query (the command line, the
// C++ tests, a thread that cannot be interrupted) it is one thread-local load.
inline void check_interrupt() {
    detail::InterruptState& state = detail::interrupt_state;
    if (state.query != nullptr && --state.countdown == 0) detail::ask_interrupt_query();
}

}  // namespace tarnel
