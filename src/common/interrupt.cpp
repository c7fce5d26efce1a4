// The per-thread interrupt query and its clock.

#include "common/interrupt.hpp"

#include <time.h>

namespace tarnel {
namespace detail {

thread_local constinit InterruptState interrupt_state{nullptr, 0, 0};

namespace {

// The coarse clock, where there is one, is read without the time stamp counter (a third of the
// cost); its ticks of a few milliseconds are fine against an interval of 20.
std::int64_t monotonic_ns() {
    timespec now{};
#ifdef CLOCK_MONOTONIC_COARSE
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
#else
    ::clock_gettime(CLOCK_MONOTONIC, &now);
#endif
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

// The clock keeps the query (which may take the host's lock) to once per interval however
// often the loops check.
void ask_interrupt_query() {
    InterruptState& state = interrupt_state;
    state.countdown = INTERRUPT_CLOCK_STRIDE;
    const std::int64_t now = monotonic_ns();
    if (now < state.next_ns) return;
    state.next_ns = now + INTERRUPT_INTERVAL_NS;
    if (state.query()) throw Interrupted{};
}

}  // namespace detail

InterruptScope::InterruptScope(InterruptQuery query) : previous_(detail::interrupt_state) {
    detail::interrupt_state.query = query;
    detail::interrupt_state.next_ns =
        query != nullptr ? detail::monotonic_ns() + INTERRUPT_INTERVAL_NS : 0;
    detail::interrupt_state.countdown = INTERRUPT_CLOCK_STRIDE;
}

InterruptScope::~InterruptScope() {
    detail::interrupt_state = previous_;
}

}  // namespace tarnel
