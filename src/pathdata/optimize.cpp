// The path optimiser: a profile names options; three of them are passes over the segments
// (cleanup, closing, reversal), the other three only change how the serializer writes.

#include "pathdata/optimize.hpp"

#include <string>

#include "common/error.hpp"
#include "common/text.hpp"
#include "pathdata/operations.hpp"
#include "pathdata/serialize.hpp"
#include "pathdata/transform.hpp"

namespace tarnel {

namespace {

struct OptionAlias {
    std::string_view alias;
    std::string_view option;
};

constexpr OptionAlias OPTION_ALIASES[] = {
    {"removeUselessCommands", OPTION_REMOVE_USELESS_COMMANDS},
    {"remove-useless", OPTION_REMOVE_USELESS_COMMANDS},
    {"remove-useless-commands", OPTION_REMOVE_USELESS_COMMANDS},
    {"removeOrphanDots", OPTION_REMOVE_ORPHAN_DOTS},
    {"remove-orphan-dots", OPTION_REMOVE_ORPHAN_DOTS},
    {"useShorthands", OPTION_USE_SHORTHANDS},
    {"use-shorthands", OPTION_USE_SHORTHANDS},
    {"useHorizontalAndVerticalLines", OPTION_USE_HV_LINES},
    {"use-hv", OPTION_USE_HV_LINES},
    {"use-horizontal-vertical", OPTION_USE_HV_LINES},
    {"use-horizontal-and-vertical-lines", OPTION_USE_HV_LINES},
    {"useRelativeAbsolute", OPTION_USE_RELATIVE_ABSOLUTE},
    {"use-relative-absolute", OPTION_USE_RELATIVE_ABSOLUTE},
    {"useReverse", OPTION_USE_REVERSE},
    {"use-reverse", OPTION_USE_REVERSE},
    {"useClosePath", OPTION_USE_CLOSE_PATH},
    {"use-close-path", OPTION_USE_CLOSE_PATH},
};

void add(PathOptionFlags& flags, std::string_view option) {
    flags[std::string(option)] = true;
}

void cleanup_pass(std::vector<Segment>& segments, bool drop_orphans);
std::vector<Segment> close_pass(const std::vector<Segment>& segments);
std::vector<Segment> reverse_pass(const std::vector<Segment>& segments);

}  // namespace

PathOptionFlags parse_optimize_options(std::string_view profile) {
    PathOptionFlags flags;
    if (profile.empty() || profile == "safe" || profile == "size" || profile == "closed" ||
        profile == "all") {
        add(flags, OPTION_REMOVE_USELESS_COMMANDS);
        add(flags, OPTION_USE_SHORTHANDS);
        add(flags, OPTION_USE_HV_LINES);
        add(flags, OPTION_USE_RELATIVE_ABSOLUTE);
        if (profile == "size" || profile == "all") add(flags, OPTION_USE_REVERSE);
        if (profile == "closed" || profile == "all") add(flags, OPTION_USE_CLOSE_PATH);
        if (profile == "all") add(flags, OPTION_REMOVE_ORPHAN_DOTS);
        return flags;
    }
    std::size_t begin = 0;
    while (begin <= profile.size()) {
        std::size_t comma = profile.find(',', begin);
        if (comma == std::string_view::npos) comma = profile.size();
        const std::string_view item = trim_unicode_space(profile.substr(begin, comma - begin));
        begin = comma + 1;
        if (item.empty()) continue;
        const OptionAlias* found = nullptr;
        for (const auto& entry : OPTION_ALIASES) {
            if (entry.alias == item) found = &entry;
        }
        if (found == nullptr) throw TarnelError("Unknown optimize option: " + std::string(item));
        add(flags, found->option);
    }
    return flags;
}

void PathDataCore::optimize(std::optional<std::string_view> profile) {
    optimize_with(parse_optimize_options(profile.value_or("safe")));
}

void PathDataCore::optimize_with(const PathOptionFlags& flags) {
    PathOptionFlags merged = options;
    for (const auto& [name, value] : flags) merged[name] = value;
    run_optimize_passes(flags);
    options.swap(merged);
}

PathOptionSet::PathOptionSet(const PathOptionFlags& flags) {
    if (flags.empty()) return;  // the state after parsing: skip the look-ups
    remove_useless_commands = option_enabled(flags, OPTION_REMOVE_USELESS_COMMANDS);
    remove_orphan_dots = option_enabled(flags, OPTION_REMOVE_ORPHAN_DOTS);
    use_close_path = option_enabled(flags, OPTION_USE_CLOSE_PATH);
    use_reverse = option_enabled(flags, OPTION_USE_REVERSE);
    use_shorthands = option_enabled(flags, OPTION_USE_SHORTHANDS);
    use_hv_lines = option_enabled(flags, OPTION_USE_HV_LINES);
    use_relative_absolute = option_enabled(flags, OPTION_USE_RELATIVE_ABSOLUTE);
}

void PathDataCore::run_optimize_passes(const PathOptionFlags& flags) {
    run_optimize_passes(PathOptionSet(flags));
}

void PathDataCore::run_optimize_passes(const PathOptionSet& options) {
    const bool orphans = options.remove_orphan_dots;
    const bool close = options.use_close_path;
    const bool reverse = options.use_reverse;
    if (orphans || options.remove_useless_commands) {
        cleanup_pass(segments, orphans);
        // Dropped segments may leave starts a hair off; the later passes read them (the last
        // step chains them anyway).
        if (close || reverse) recompute_starts_in_place(segments);
    }
    if (close) {
        segments = close_pass(segments);
        recompute_starts_in_place(segments);
    }
    if (reverse) segments = reverse_pass(segments);
    finish_segments(segments);
}

namespace {

// Drops zero-length lines and curves, closes with nothing drawn since the last move, and
// (with drop_orphans) moves that draw nothing before the next move or the end. In place: the
// kept segments move to the front, each read before anything is written over it.
void cleanup_pass(std::vector<Segment>& segments, bool drop_orphans) {
    std::size_t kept = 0;
    auto keep = [&segments, &kept](std::size_t i) {
        if (i != kept) segments[kept] = std::move(segments[i]);
        ++kept;
    };
    bool drawn = false;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        switch (segment.command) {
            case 'L':
            case 'C':
            case 'Q':
                if (points_near(segment.start, segment.end)) break;
                keep(i);
                drawn = true;
                break;
            case 'A':
                keep(i);
                drawn = true;
                break;
            case 'Z':
                if (drawn) keep(i);
                break;
            case 'M':
                if (drop_orphans && kept > 0 && segments[kept - 1].command == 'M') --kept;
                keep(i);
                drawn = false;
                break;
            default:
                keep(i);
                break;
        }
    }
    if (drop_orphans && kept > 0 && segments[kept - 1].command == 'M') --kept;
    segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(kept), segments.end());
}

// Closes every open subpath whose last segment ends on its start point. A closing line becomes
// the Z; a closing curve is kept (a Z would straighten it) and the Z follows it.
std::vector<Segment> close_pass(const std::vector<Segment>& segments) {
    std::vector<Segment> out;
    out.reserve(segments.size() + 1);
    for (const auto& group : subpath_groups(segments)) {
        bool closed = false;
        for (const Segment& s : group) closed = closed || s.command == 'Z';
        const Segment& last = group.back();
        const bool closes = group.front().command == 'M' && !closed && group.size() > 1 &&
                            (last.command == 'L' || last.command == 'C' || last.command == 'Q' ||
                             last.command == 'A') &&
                            points_near(last.end, group.front().end);
        if (!closes) {
            out.insert(out.end(), group.begin(), group.end());
            continue;
        }
        const bool keep_last = last.command != 'L';
        out.insert(out.end(), group.begin(), keep_last ? group.end() : group.end() - 1);
        out.push_back(
            make_segment(LineGeometry{}, out.back().end, group.front().end, last.index, 'Z'));
    }
    return out;
}

// Keeps, per subpath, the reversed form when it writes strictly shorter.
std::vector<Segment> reverse_pass(const std::vector<Segment>& segments) {
    PathOptionFlags writing;
    add(writing, OPTION_USE_RELATIVE_ABSOLUTE);
    add(writing, OPTION_USE_HV_LINES);
    add(writing, OPTION_USE_SHORTHANDS);
    std::vector<Segment> out;
    out.reserve(segments.size() + 4);
    for (const auto& group : subpath_groups(segments)) {
        const std::size_t forward = serialize_path(group, 4, true, false, writing).size();
        auto reversed = reverse_group(group);
        const std::size_t backward = serialize_path(reversed, 4, true, false, writing).size();
        const auto& chosen = backward < forward ? reversed : group;
        out.insert(out.end(), chosen.begin(), chosen.end());
    }
    return out;
}

}  // namespace

}  // namespace tarnel
