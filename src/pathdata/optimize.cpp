// The path optimiser: a profile names options; three of them are passes over the segments
// (cleanup, closing, reversal), the other three only change how the serializer writes.

#include "pathdata/optimize.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/text.hpp"
#include "pathdata/operations.hpp"
#include "pathdata/serialize.hpp"
#include "pathdata/transform.hpp"

namespace tarnel {

namespace {

// Maps one spelling accepted in a comma-separated profile to its canonical option name; several
// spellings share each option.
struct OptionAlias {
    std::string_view alias;
    std::string_view option;
};

// parse_optimize_options scans the whole table and keeps the last match. Matching is exact and
// case-sensitive, so "Use-HV" is an unknown item.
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

// Each option's name and its flag.
constexpr std::pair<std::string_view, bool PathOptions::*> OPTION_FLAGS[] = {
    {OPTION_REMOVE_USELESS_COMMANDS, &PathOptions::remove_useless_commands},
    {OPTION_REMOVE_ORPHAN_DOTS, &PathOptions::remove_orphan_dots},
    {OPTION_USE_CLOSE_PATH, &PathOptions::use_close_path},
    {OPTION_USE_REVERSE, &PathOptions::use_reverse},
    {OPTION_USE_SHORTHANDS, &PathOptions::use_shorthands},
    {OPTION_USE_HV_LINES, &PathOptions::use_hv_lines},
    {OPTION_USE_RELATIVE_ABSOLUTE, &PathOptions::use_relative_absolute},
};

// The flag of an option's name; none for a name that is no option.
bool PathOptions::*flag_named(std::string_view name) {
    // A linear scan over the seven entries. An unknown name gives a null member pointer, which
    // callers must test before using it.
    for (const auto& [option, flag] : OPTION_FLAGS) {
        if (option == name) return flag;
    }
    return nullptr;
}

void cleanup_pass(std::vector<Segment>& segments, bool drop_orphans);
std::vector<Segment> close_pass(const std::vector<Segment>& segments);
std::vector<Segment> reverse_pass(const std::vector<Segment>& segments);

}  // namespace

// Lists every flag that is on, then each other_names entry, sorted by name and then by value.
// Entries for unknown names keep their stored value, so arbitrary names round-trip through
// set_named and named.
std::vector<std::pair<std::string_view, bool>> PathOptions::named() const {
    std::vector<std::pair<std::string_view, bool>> names;
    names.reserve(std::size(OPTION_FLAGS) + other_names.size());
    for (const auto& [option, flag] : OPTION_FLAGS) {
        if (this->*flag) names.emplace_back(option, true);
    }
    for (const auto& [name, on] : other_names) {
        // An option turned on since its name was given off is listed once, as on.
        const auto flag = flag_named(name);
        // For example, with use_reverse on and {"useReverse", false} still stored, the entry is
        // skipped so "useReverse" appears once, as on.
        if (flag == nullptr || !(this->*flag)) names.emplace_back(name, on);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// other_names stays sorted by name, which lower_bound relies on. It holds unknown names and known
// options that were set off; a known option set on is recorded only by its flag.
void PathOptions::set_named(std::string_view name, bool on) {
    const auto flag = flag_named(name);
    if (flag != nullptr) this->*flag = on;
    const auto place = std::lower_bound(other_names.begin(), other_names.end(), name,
                                        [](const std::pair<std::string, bool>& entry,
                                           std::string_view key) { return entry.first < key; });
    const bool listed = place != other_names.end() && place->first == name;
    // A known option turned on drops any stored entry. Otherwise the entry is updated or inserted:
    // set_named("useReverse", false) clears the flag and stores {"useReverse", false}, so named
    // reports it as explicitly off.
    if (flag != nullptr && on) {
        if (listed) other_names.erase(place);
    } else if (listed) {
        place->second = on;
    } else {
        other_names.emplace(place, std::string(name), on);
    }
}

// Only raises flags: an option on here but off in more stays on. It goes through set_named so that
// a stored "off" entry for the option is removed.
void PathOptions::turn_on(const PathOptions& more) {
    for (const auto& [option, flag] : OPTION_FLAGS) {
        if (more.*flag && !(this->*flag)) set_named(option, true);
    }
}

PathOptions parse_optimize_options(std::string_view profile) {
    PathOptions flags;
    if (profile.empty() || profile == "safe" || profile == "size" || profile == "closed" ||
        profile == "all") {
        flags.remove_useless_commands = true;
        flags.use_shorthands = true;
        flags.use_hv_lines = true;
        flags.use_relative_absolute = true;
        // For example, "size" turns on the four base options plus use_reverse, and "all" turns on
        // all seven.
        flags.use_reverse = profile == "size" || profile == "all";
        flags.use_close_path = profile == "closed" || profile == "all";
        flags.remove_orphan_dots = profile == "all";
        return flags;
    }
    std::size_t begin = 0;
    // The test is <= so the item after the last comma (or the whole text when there is no comma)
    // is read; begin then becomes size + 1 and the loop ends. For example, "use-hv, ,useReverse"
    // reads "use-hv", skips the blank item, then reads "useReverse".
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
        // Not null here: every option in OPTION_ALIASES also appears in OPTION_FLAGS.
        flags.*flag_named(found->option) = true;
    }
    return flags;
}

void PathDataCore::optimize(std::optional<std::string_view> profile) {
    // With no profile given, "safe" is used.
    optimize_with(parse_optimize_options(profile.value_or("safe")));
}

// The passes run with the given profile alone, not with the merged options. The merged set is
// stored afterwards, so options accumulates every option ever requested, including the three that
// only affect how the serializer writes.
void PathDataCore::optimize_with(const PathOptions& profile) {
    PathOptions merged = options;
    merged.turn_on(profile);
    run_optimize_passes(profile);
    options = std::move(merged);
}

// The parameter hides the member options. Cleanup comes first so that close_pass sees each
// subpath's real last segment, and closing comes before reversal so that reversal works on the
// closed form.
void PathDataCore::run_optimize_passes(const PathOptions& options) {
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
    // Re-chains starts and renumbers indexes from 0, which also covers the Z segments added by
    // close_pass with borrowed indexes.
    finish_segments(segments);
}

namespace {

// Drops zero-length lines and curves, closes with nothing drawn since the last move, and
// (with drop_orphans) moves that draw nothing before the next move or the end. In place: the
// kept segments move to the front, each read before anything is written over it.
void cleanup_pass(std::vector<Segment>& segments, bool drop_orphans) {
    // kept is the write position and never passes i, so a write never lands on a segment not yet
    // read.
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
                // Only the two ends are compared, so a curve that loops out and back to its start
                // is dropped too.
                if (points_near(segment.start, segment.end)) break;
                keep(i);
                drawn = true;
                break;
            // Arcs are kept whatever their length.
            case 'A':
                keep(i);
                drawn = true;
                break;
            case 'Z':
                if (drawn) keep(i);
                break;
            case 'M':
                // For example, M M L keeps only the second M: kept steps back and the new M
                // overwrites the first.
                if (drop_orphans && kept > 0 && segments[kept - 1].command == 'M') --kept;
                keep(i);
                drawn = false;
                break;
            default:
                keep(i);
                break;
        }
    }
    // A move left at the very end draws nothing, so it is dropped as well.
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
        // A subpath with a Z anywhere in it counts as already closed.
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
        // For example, M0,0 L10,0 L10,10 L0,0 becomes M L L Z, with the last L replaced by the Z.
        // The Z runs from the last kept end back to the subpath start.
        const bool keep_last = last.command != 'L';
        out.insert(out.end(), group.begin(), keep_last ? group.end() : group.end() - 1);
        out.push_back(
            make_segment(LineGeometry{}, out.back().end, group.front().end, last.index, 'Z'));
    }
    return out;
}

// Keeps, per subpath, the reversed form when it writes strictly shorter.
std::vector<Segment> reverse_pass(const std::vector<Segment>& segments) {
    // The writing options are fixed, independent of the profile, so both directions are measured
    // in the same compact form.
    PathOptions writing;
    writing.use_relative_absolute = true;
    writing.use_hv_lines = true;
    writing.use_shorthands = true;
    std::vector<Segment> out;
    out.reserve(segments.size() + 4);
    for (const auto& group : subpath_groups(segments)) {
        const std::size_t forward = serialize_path(group, 4, true, false, writing).size();
        auto reversed = reverse_group(group);
        const std::size_t backward = serialize_path(reversed, 4, true, false, writing).size();
        // A tie keeps the original direction.
        const auto& chosen = backward < forward ? reversed : group;
        out.insert(out.end(), chosen.begin(), chosen.end());
    }
    return out;
}

}  // namespace

}  // namespace tarnel
