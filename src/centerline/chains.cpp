// Chain tracing over skeleton components. Components come smallest pixel first, the start of a
// component is its first endpoint in ascending order, and node clusters are formed from their
// smallest pixel: the orders the tracing leaves open are all fixed by pixel order.

#include "centerline/chains.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

namespace tarnel {

namespace {

constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

// The node clusters a chain of one component starts and ends at.
using ChainEnds = std::array<std::uint32_t, 2>;

// Scratch of one tracing call, sized by the set and reused across components.
struct Tracer {
    const SkeletonSet& set;
    std::vector<std::uint32_t> parent;
    std::vector<std::uint32_t> stamp;  // parent[k] belongs to the search numbered stamp[k]
    std::uint32_t search = 0;
    std::vector<std::uint32_t> queue;
    std::vector<std::uint8_t> degree;
    std::vector<std::uint32_t> cluster;  // cluster number of a node pixel, NONE otherwise
    std::vector<std::uint8_t> walked;    // edges to later neighbours already walked, 4 bits
    std::array<std::uint32_t, 8> near{};

    explicit Tracer(const SkeletonSet& s)
        : set(s),
          parent(s.size(), NONE),
          stamp(s.size(), 0),
          degree(s.size(), 0),
          cluster(s.size(), NONE),
          walked(s.size(), 0) {}

    std::uint32_t farthest(std::uint32_t start);
    PixelChain longest_chain(const std::vector<std::uint32_t>& component);
    void loop_chain(const std::vector<std::uint32_t>& component, std::vector<PixelChain>& out);
    std::uint32_t cluster_chains(const std::vector<std::uint32_t>& component,
                                 std::vector<PixelChain>& out, std::vector<ChainEnds>& ends);
    bool take_edge(std::uint32_t p, std::uint32_t q);
};

// Breadth-first search from start; returns the last pixel taken from the queue. parent holds
// the search tree of this search (stamp == search).
std::uint32_t Tracer::farthest(std::uint32_t start) {
    ++search;
    queue.clear();
    queue.push_back(start);
    stamp[start] = search;
    parent[start] = NONE;
    std::uint32_t last = start;
    for (std::size_t head = 0; head < queue.size(); ++head) {
        last = queue[head];
        const std::size_t count = skeleton_neighbours(set, last, near);
        for (std::size_t k = 0; k < count; ++k) {
            if (stamp[near[k]] == search) continue;
            stamp[near[k]] = search;
            parent[near[k]] = last;
            queue.push_back(near[k]);
        }
    }
    return last;
}

PixelChain Tracer::longest_chain(const std::vector<std::uint32_t>& component) {
    const auto endpoints = skeleton_component_endpoints(set, component);
    const std::uint32_t start = endpoints.empty() ? component.front() : endpoints.front();
    const std::uint32_t a = farthest(start);
    const std::uint32_t b = farthest(a);
    PixelChain chain;
    for (std::uint32_t k = b; k != NONE; k = parent[k]) chain.push_back(set.pixels[k]);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

void Tracer::loop_chain(const std::vector<std::uint32_t>& component, std::vector<PixelChain>& out) {
    const std::uint32_t s = component.front();
    skeleton_neighbours(set, s, near);
    std::uint32_t previous = s;
    std::uint32_t current = std::min(near[0], near[1]);
    PixelChain chain{set.pixels[s], set.pixels[current]};
    // A loop of n pixels closes after n steps; the bound only guards the walk.
    for (std::size_t steps = 0; current != s && steps <= component.size(); ++steps) {
        skeleton_neighbours(set, current, near);
        const std::uint32_t next = near[0] == previous ? near[1] : near[0];
        previous = current;
        current = next;
        chain.push_back(set.pixels[current]);
    }
    out.push_back(std::move(chain));
}

// Marks the edge {p, q} walked; false when it already was.
bool Tracer::take_edge(std::uint32_t p, std::uint32_t q) {
    const std::uint32_t lo = std::min(p, q), hi = std::max(p, q);
    const Pixel a = set.pixels[lo], b = set.pixels[hi];
    // b follows a in pixel order: right, down left, down or down right of it.
    const int bit = a.row == b.row ? 0 : b.column < a.column ? 1 : b.column == a.column ? 2 : 3;
    const std::uint8_t mask = static_cast<std::uint8_t>(1u << bit);
    if (walked[lo] & mask) return false;
    walked[lo] |= mask;
    return true;
}

// Cuts a component at its node clusters; returns the number of clusters and gives, per chain,
// the clusters it starts and ends at.
std::uint32_t Tracer::cluster_chains(const std::vector<std::uint32_t>& component,
                                     std::vector<PixelChain>& out, std::vector<ChainEnds>& ends) {
    std::vector<std::vector<std::uint32_t>> clusters;
    for (const std::uint32_t seed : component) {
        if (degree[seed] == 2 || cluster[seed] != NONE) continue;
        const auto number = static_cast<std::uint32_t>(clusters.size());
        std::vector<std::uint32_t> members{seed};
        cluster[seed] = number;
        for (std::size_t head = 0; head < members.size(); ++head) {
            const std::size_t count = skeleton_neighbours(set, members[head], near);
            for (std::size_t k = 0; k < count; ++k) {
                const std::uint32_t q = near[k];
                if (degree[q] == 2 || cluster[q] != NONE) continue;
                cluster[q] = number;
                members.push_back(q);
            }
        }
        std::sort(members.begin(), members.end());
        clusters.push_back(std::move(members));
    }
    std::vector<std::uint32_t> representative;
    for (const auto& members : clusters) {
        std::uint64_t row_sum = 0, column_sum = 0;
        for (const std::uint32_t m : members) {
            row_sum += set.pixels[m].row;
            column_sum += set.pixels[m].column;
        }
        const double count = static_cast<double>(members.size());
        const double mean_row = static_cast<double>(row_sum) / count;
        const double mean_column = static_cast<double>(column_sum) / count;
        std::uint32_t best = members.front();
        double best_distance = std::numeric_limits<double>::infinity();
        for (const std::uint32_t m : members) {
            const double distance =
                std::hypot(static_cast<double>(set.pixels[m].row) - mean_row,
                           static_cast<double>(set.pixels[m].column) - mean_column);
            if (distance < best_distance) {
                best_distance = distance;
                best = m;
            }
        }
        representative.push_back(best);
    }
    // Cluster numbers start at 0 in every component.
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        const auto number = static_cast<std::uint32_t>(i);
        for (const std::uint32_t p : clusters[i]) {
            std::array<std::uint32_t, 8> around{};
            const std::size_t count = skeleton_neighbours(set, p, around);
            // Ascending pixel order; at most 8 items, so an insertion sort.
            for (std::size_t k = 1; k < count; ++k) {
                for (std::size_t j = k; j > 0 && around[j] < around[j - 1]; --j) {
                    std::swap(around[j], around[j - 1]);
                }
            }
            for (std::size_t k = 0; k < count; ++k) {
                const std::uint32_t q = around[k];
                if (cluster[q] == number) continue;
                if (!take_edge(p, q)) continue;
                PixelChain chain{set.pixels[representative[i]], set.pixels[p], set.pixels[q]};
                std::uint32_t previous = p, current = q;
                for (std::size_t steps = 0; degree[current] == 2 && steps <= set.size(); ++steps) {
                    skeleton_neighbours(set, current, near);
                    const std::uint32_t next = near[0] == previous ? near[1] : near[0];
                    take_edge(current, next);
                    chain.push_back(set.pixels[next]);
                    previous = current;
                    current = next;
                }
                const Pixel end = set.pixels[representative[cluster[current]]];
                if (!(chain.back() == end)) chain.push_back(end);
                out.push_back(std::move(chain));
                ends.push_back(ChainEnds{number, cluster[current]});
            }
        }
    }
    return static_cast<std::uint32_t>(clusters.size());
}

// The rings of a component that branches hang off: cut at the junctions the branches meet them
// at, they would come back as arcs. Stripping the chains that have a free end, again and again,
// takes the branches (and whole trees of them) and leaves the rings and the lines between them.
// A ring is a run of the chains left through clusters that two of them reach, back to where it
// began: to the same cluster, which two or more of them reach (the ring closes on itself) or
// more than two (the ring hangs on other lines or rings there). Each is given as the chain ends
// it enters its chains by, in order, when joining at the clusters that two chains reach would
// cut it: where it stops at two clusters or more, counting those that branches hang at and the
// one it hangs on. A ring that closes on itself begins at the first cluster a branch hangs at.
template <typename Partner>
std::vector<std::vector<std::uint32_t>> hung_rings(const std::vector<ChainEnds>& ends,
                                                   const std::vector<std::uint32_t>& degree,
                                                   const std::vector<bool>& gone,
                                                   const std::vector<std::uint32_t>& at_start,
                                                   const std::vector<std::uint32_t>& at,
                                                   Partner partner) {
    const std::size_t n = ends.size();
    std::vector<std::vector<std::uint32_t>> rings;
    // A connected graph without a cycle has fewer edges than nodes: a tree of chains (the
    // pruning leaves the component connected) has no ring.
    std::size_t live = 0, reached = 0;
    for (std::size_t k = 0; k < n; ++k) live += gone[k] ? 0 : 1;
    for (const std::uint32_t d : degree) reached += d > 0 ? 1 : 0;
    if (live < reached) return rings;
    std::vector<std::uint32_t> core(degree);
    std::vector<bool> out(gone);       // gone, or a branch
    std::vector<std::uint32_t> loose;  // clusters one chain end reaches
    for (std::uint32_t c = 0; c < core.size(); ++c) {
        if (core[c] == 1) loose.push_back(c);
    }
    while (!loose.empty()) {
        const std::uint32_t c = loose.back();
        loose.pop_back();
        for (std::uint32_t j = at_start[c]; j < at_start[c + 1]; ++j) {
            const std::uint32_t k = at[j] / 2;
            if (out[k]) continue;
            out[k] = true;
            const std::uint32_t other = ends[k][0] == c ? ends[k][1] : ends[k][0];
            --core[c];
            if (--core[other] == 1) loose.push_back(other);
            break;
        }
    }
    auto cluster_of = [&](std::uint32_t end) { return ends[end / 2][end % 2]; };
    std::vector<bool> seen(out);
    std::vector<std::uint32_t> run;
    for (std::uint32_t k = 0; k < n; ++k) {
        if (seen[k]) continue;
        // Back to where the run begins, or round a ring to the chain after k.
        std::uint32_t head = 2 * k;
        for (std::size_t steps = 0; steps < n; ++steps) {
            const std::uint32_t cluster = cluster_of(head);
            if (core[cluster] != 2) break;
            const std::uint32_t next = partner(cluster, head, out) ^ 1u;
            if (next / 2 == k) break;
            head = next;
        }
        run.assign(1, head);
        seen[head / 2] = true;
        bool closed = false;
        std::size_t stops = core[cluster_of(head)] == 2 ? 0 : 1;
        for (std::uint32_t entry = head; run.size() <= n;) {
            const std::uint32_t cluster = cluster_of(entry ^ 1u);
            if (core[cluster] != 2) {
                closed = cluster == cluster_of(head);
                break;
            }
            if (degree[cluster] > 2) ++stops;
            entry = partner(cluster, entry ^ 1u, out);
            if (entry == head) {
                closed = true;
                break;
            }
            run.push_back(entry);
            seen[entry / 2] = true;
        }
        if (!closed || stops < 2) continue;
        if (core[cluster_of(head)] == 2) {
            const auto start = std::find_if(run.begin(), run.end(), [&](std::uint32_t entry) {
                return degree[cluster_of(entry)] > 2;
            });
            std::rotate(run.begin(), start, run.end());
        }
        rings.push_back(run);
    }
    return rings;
}

// The test that a branch only runs out to the outline: its free end's disc (its distance to the
// outside) lies inside its junction's disc, with room for the steps of a staircase outline. Such
// a branch draws nothing the junction's disc does not, within that room: it is what a bump or a
// corner of the outline thins to, or the fork that a traced round end thins to, and no stroke.
// A real branch reaches past the junction's disc by more than a fifth of it and a pixel.
struct SpurDiscs {
    const std::vector<double>* distances = nullptr;  // per raster cell; none: no such test
    std::uint64_t width = 0;

    double at(Pixel p) const { return (*distances)[p.row * width + p.column]; }
    bool inside(Pixel free_end, Pixel junction) const {
        if (distances == nullptr) return false;
        const double apart =
            std::hypot(static_cast<double>(free_end.row) - static_cast<double>(junction.row),
                       static_cast<double>(free_end.column) - static_cast<double>(junction.column));
        const double room = at(junction);
        return at(free_end) + apart <= room * 1.2 + 1;
    }
};

// Settles the chains of one component, from `first` on: prunes spurs shorter than min_length,
// then joins the chains that meet two at a cluster into one, so that a line or a ring that the
// cutting split at a stub (or at a spur just pruned) comes back whole. A spur is a chain from a
// free end (a cluster that only it reaches) to a junction that at least two other chains still
// reach; pruning goes shortest first and looks again at the chains of a junction whose spurs it
// took, so a junction is never stripped to less than a line through it, and a component always
// keeps a chain. A ring that branches left standing hang off (so its junctions keep three chain
// ends) is still one closed chain, and the branches end on it.
void settle_component(std::vector<PixelChain>& chains, std::size_t first,
                      const std::vector<ChainEnds>& ends, std::uint32_t cluster_count,
                      double min_length, const SpurDiscs& discs, std::vector<ChainJoint>& joints) {
    const std::size_t n = chains.size() - first;
    // One chain has no spur to prune (that needs a junction of three) and nothing to join with.
    if (n <= 1) return;
    std::vector<std::uint32_t> degree(cluster_count, 0);
    for (const ChainEnds& e : ends) {
        ++degree[e[0]];
        ++degree[e[1]];
    }
    // The chain ends at every cluster: chain index * 2 + end.
    std::vector<std::uint32_t> at_start(cluster_count + 1, 0), at(2 * n);
    for (const ChainEnds& e : ends) {
        ++at_start[e[0] + 1];
        ++at_start[e[1] + 1];
    }
    for (std::size_t c = 0; c < cluster_count; ++c) at_start[c + 1] += at_start[c];
    {
        std::vector<std::uint32_t> fill(at_start.begin(), at_start.end() - 1);
        for (std::uint32_t k = 0; k < n; ++k) {
            at[fill[ends[k][0]]++] = 2 * k;
            at[fill[ends[k][1]]++] = 2 * k + 1;
        }
    }
    std::vector<bool> gone(n, false);
    if (min_length > 0 || discs.distances != nullptr) {
        std::vector<double> length(n);
        for (std::size_t k = 0; k < n; ++k) length[k] = chain_pixel_length(chains[first + k]);
        // A spur goes when it is short, or when it only runs out to the outline, whatever its
        // length (see SpurDiscs).
        auto spur = [&](std::uint32_t k) {
            const std::uint32_t a = ends[k][0], b = ends[k][1];
            const PixelChain& chain = chains[first + k];
            if (gone[k]) return false;
            if (degree[a] == 1 && degree[b] >= 3) {
                return length[k] < min_length || discs.inside(chain.front(), chain.back());
            }
            if (degree[b] == 1 && degree[a] >= 3) {
                return length[k] < min_length || discs.inside(chain.back(), chain.front());
            }
            return false;
        };
        // Shortest first; ties by chain order.
        using Entry = std::pair<double, std::uint32_t>;
        std::vector<Entry> heap;
        for (std::uint32_t k = 0; k < n; ++k) {
            if (spur(k)) heap.emplace_back(length[k], k);
        }
        const auto later = std::greater<Entry>();
        std::make_heap(heap.begin(), heap.end(), later);
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), later);
            const std::uint32_t k = heap.back().second;
            heap.pop_back();
            if (!spur(k)) continue;
            gone[k] = true;
            for (const std::uint32_t c : ends[k]) {
                --degree[c];
                // A junction left with one other chain end makes that chain a candidate.
                for (std::uint32_t j = at_start[c]; j < at_start[c + 1]; ++j) {
                    const std::uint32_t other = at[j] / 2;
                    if (spur(other)) {
                        heap.emplace_back(length[other], other);
                        std::push_heap(heap.begin(), heap.end(), later);
                    }
                }
            }
        }
    }
    // The other chain end at a cluster that exactly two of the chains `out` leaves out reach.
    auto partner = [&](std::uint32_t cluster, std::uint32_t end, const std::vector<bool>& out) {
        for (std::uint32_t j = at_start[cluster]; j < at_start[cluster + 1]; ++j) {
            if (at[j] != end && !out[at[j] / 2]) return at[j];
        }
        return end;
    };
    const std::vector<std::vector<std::uint32_t>> rings =
        hung_rings(ends, degree, gone, at_start, at, partner);
    // The ring a chain belongs to, if any.
    std::vector<std::uint32_t> ring_of(rings.empty() ? 0 : n, NONE);
    for (std::uint32_t r = 0; r < rings.size(); ++r) {
        for (const std::uint32_t entry : rings[r]) ring_of[entry / 2] = r;
    }
    std::vector<PixelChain> settled;
    std::vector<bool> used(n, false);
    // Appends the chain entered by `entry` (chain * 2 + the end it is entered by) to run.
    auto append = [&](PixelChain& run, std::uint32_t entry) {
        const std::uint32_t c = entry / 2;
        used[c] = true;
        PixelChain& piece = chains[first + c];
        if (entry % 2 == 1) std::reverse(piece.begin(), piece.end());
        // At a seam the cluster's pixel is written once (a chain may begin with it twice).
        while (run.size() >= 2 && run.back() == run[run.size() - 2]) run.pop_back();
        std::size_t from = 0;
        while (!run.empty() && from < piece.size() && piece[from] == run.back()) ++from;
        run.insert(run.end(), piece.begin() + static_cast<std::ptrdiff_t>(from), piece.end());
    };
    for (std::uint32_t k = 0; k < n; ++k) {
        if (gone[k] || used[k]) continue;
        if (!rings.empty() && ring_of[k] != NONE) {
            // The ring's pixels where the joining alone would have cut it, its first and last
            // among them, are where its arcs meet.
            const std::size_t chain = first + settled.size();
            PixelChain run;
            joints.push_back({chain, 0});
            for (const std::uint32_t entry : rings[ring_of[k]]) {
                if (!run.empty() && degree[ends[entry / 2][entry % 2]] > 2) {
                    // The cluster's pixel that ends the run, written once at the seam.
                    std::size_t seam = run.size() - 1;
                    while (seam > 0 && run[seam] == run[seam - 1]) --seam;
                    joints.push_back({chain, seam});
                }
                append(run, entry);
            }
            joints.push_back({chain, run.size() - 1});
            settled.push_back(std::move(run));
            continue;
        }
        // Back from chain k's start through clusters of two to where the run begins (or, round
        // a ring, back to k).
        std::uint32_t head = 2 * k;  // chain * 2 + the end the run enters it by
        for (std::size_t steps = 0; steps < n; ++steps) {
            const std::uint32_t cluster = ends[head / 2][head % 2];
            if (degree[cluster] != 2) break;
            const std::uint32_t other = partner(cluster, head, gone);
            const std::uint32_t next = other ^ 1u;  // entered by its far end
            if (next / 2 == k) break;
            head = next;
        }
        PixelChain run;
        for (std::uint32_t entry = head;;) {
            append(run, entry);
            const std::uint32_t exit = entry ^ 1u;
            const std::uint32_t cluster = ends[exit / 2][exit % 2];
            if (degree[cluster] != 2) break;
            const std::uint32_t next = partner(cluster, exit, gone);
            if (used[next / 2]) break;
            entry = next;
        }
        settled.push_back(std::move(run));
    }
    chains.resize(first);
    for (auto& chain : settled) chains.push_back(std::move(chain));
}

}  // namespace

double chain_pixel_length(const PixelChain& chain) {
    double length = 0;
    for (std::size_t i = 1; i < chain.size(); ++i) {
        length += std::hypot(
            static_cast<double>(chain[i].row) - static_cast<double>(chain[i - 1].row),
            static_cast<double>(chain[i].column) - static_cast<double>(chain[i - 1].column));
    }
    return length;
}

std::vector<PixelChain> trace_skeleton(const SkeletonSet& set, std::string_view mode,
                                       double min_length, std::vector<ChainJoint>* joints,
                                       const std::vector<double>* distances) {
    const SpurDiscs discs{distances, set.width};
    const bool longest = mode == "longest";
    Tracer tracer(set);
    std::vector<PixelChain> chains;
    std::vector<ChainEnds> ends;
    std::vector<ChainJoint> found;
    for (const auto& component : connected_components_skeleton(set)) {
        if (longest) {
            chains.push_back(tracer.longest_chain(component));
            continue;
        }
        bool has_node = false;
        for (const std::uint32_t m : component) {
            tracer.degree[m] = static_cast<std::uint8_t>(skeleton_neighbours(set, m, tracer.near));
            has_node = has_node || tracer.degree[m] != 2;
        }
        const std::size_t before = chains.size();
        if (has_node) {
            ends.clear();
            const std::uint32_t clusters = tracer.cluster_chains(component, chains, ends);
            settle_component(chains, before, ends, clusters, min_length, discs, found);
        } else {
            tracer.loop_chain(component, chains);
        }
        // A component of node pixels alone (what a small blob thins to) has no run between
        // nodes; it still stands for a stroke (a dot, however small), so it gives its longest
        // path, a single pixel included.
        if (chains.size() == before) chains.push_back(tracer.longest_chain(component));
    }
    if (!longest) {
        // Every piece keeps its chains (spurs were pruned above): longest first.
        std::vector<std::pair<double, std::size_t>> order;
        for (std::size_t i = 0; i < chains.size(); ++i) {
            order.emplace_back(chain_pixel_length(chains[i]), i);
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<PixelChain> result;
        result.reserve(chains.size());
        for (const auto& [length, i] : order) result.push_back(std::move(chains[i]));
        if (joints != nullptr && !found.empty()) {
            std::vector<std::size_t> place(chains.size());
            for (std::size_t k = 0; k < order.size(); ++k) place[order[k].second] = k;
            for (ChainJoint& joint : found) joint.chain = place[joint.chain];
            std::sort(found.begin(), found.end(), [](const ChainJoint& a, const ChainJoint& b) {
                return a.chain != b.chain ? a.chain < b.chain : a.pixel < b.pixel;
            });
            *joints = std::move(found);
        }
        return result;
    }

    std::vector<std::pair<double, PixelChain>> kept;
    std::vector<double> lengths;
    for (const auto& chain : chains) lengths.push_back(chain_pixel_length(chain));
    for (std::size_t i = 0; i < chains.size(); ++i) {
        if (lengths[i] >= min_length) kept.emplace_back(lengths[i], std::move(chains[i]));
    }
    if (kept.empty() && !chains.empty()) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < chains.size(); ++i) {
            if (lengths[i] > lengths[best]) best = i;
        }
        kept.emplace_back(lengths[best], std::move(chains[best]));
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    if (longest && kept.size() > 1) kept.resize(1);
    std::vector<PixelChain> result;
    result.reserve(kept.size());
    for (auto& entry : kept) result.push_back(std::move(entry.second));
    return result;
}

}  // namespace tarnel
