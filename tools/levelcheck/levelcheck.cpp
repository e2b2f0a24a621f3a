// levelcheck [LEVELS_DIR]: proves that the ten level maps (LEVELS_DIR/01.txt .. 10.txt,
// the sources the asset tool turns into ./lvl/NN.pcx) can be won in time, and that they
// get harder with the level number. Prints a table; exits 1 when a level breaks a rule.
//
// The princess never moves by herself: she moves one cell whenever a 2x2 block holding
// her turns, and a block holding a wall or the exit never turns. So she can step from a
// cell to an orthogonal neighbour when some 2x2 block holding both cells is free of walls
// and the exit. A breadth-first search over her cells gives the fewest turns to a cell
// beside the exit. Falling (when gems under her vanish) can only help her, so it is left
// out and the count is an upper bound on the work a level asks for.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "level_text.h"
#include "time_economy.h"

namespace {

constexpr int SIZE = LEVELTEXT_SIZE;
constexpr int LEVELS = 10;
// Each turn that carries her costs the press and her own extra (0.4 s of the clock), and the
// clock keeps running through the slide (0.25 s) during which no other turn is taken.
constexpr double SECONDS_PER_STEP =
    static_cast<double>(-(TIME_PRESS_COST + TIME_PRINCESS_TURN_COST)) / TIME_UNITS_PER_SECOND +
    static_cast<double>(TIME_SLIDE_TICKS) / TIME_TICKS_PER_SECOND;
static_assert(SECONDS_PER_STEP > 0.0, "a step that costs nothing proves nothing");
// The most the fewest steps may take: two thirds of the round's start, leaving the player
// room for the turns that move gems rather than her.
constexpr double MAX_SECONDS = 2.0 * TIME_START_UNITS / TIME_UNITS_PER_SECOND / 3.0;
constexpr double MIN_RANK_CORRELATION = 0.8;
constexpr int LAST_TO_FIRST_RATIO = 3;

struct Result {
    int steps = -1;   // -1: no route
    std::vector<int> route;
};

bool read_map(const std::string& path, LevelText& map, std::string& error)
{
    if (LEVELTEXT_read(path, map, error))
        return true;
    error = path + ": " + error;
    return false;
}

bool blocks(const LevelText& map, int r, int c)
{
    const char ch = map.cells[r * SIZE + c];
    return ch == '#' || ch == 'E';
}

// Can the 2x2 block whose top-left cell is (r, c) turn?
bool block_turns(const LevelText& map, int r, int c)
{
    if (r < 0 || c < 0 || r + 1 >= SIZE || c + 1 >= SIZE)
        return false;
    return !blocks(map, r, c) && !blocks(map, r, c + 1) && !blocks(map, r + 1, c) &&
           !blocks(map, r + 1, c + 1);
}

// A step right from (r, c) needs the block above or below the pair; a step down needs the
// block left or right of it.
bool can_step(const LevelText& map, int r, int c, int dr, int dc)
{
    if (dr == 0) {
        const int left = std::min(c, c + dc);
        return block_turns(map, r - 1, left) || block_turns(map, r, left);
    }
    const int top = std::min(r, r + dr);
    return block_turns(map, top, c - 1) || block_turns(map, top, c);
}

bool beside_exit(const LevelText& map, int i)
{
    const int r = i / SIZE, c = i % SIZE, er = map.exit / SIZE, ec = map.exit % SIZE;
    return std::abs(r - er) + std::abs(c - ec) == 1;
}

Result solve(const LevelText& map)
{
    constexpr int DR[4] = {-1, 0, 0, 1};
    constexpr int DC[4] = {0, -1, 1, 0};
    std::array<int, LEVELTEXT_CELLS> dist, from;
    dist.fill(-1);
    from.fill(-1);
    std::vector<int> queue{map.princess};
    dist[map.princess] = 0;
    Result result;
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const int i = queue[head];
        if (beside_exit(map, i)) {
            result.steps = dist[i];
            for (int k = i; k != -1; k = from[k])
                result.route.push_back(k);
            std::reverse(result.route.begin(), result.route.end());
            return result;
        }
        const int r = i / SIZE, c = i % SIZE;
        for (int d = 0; d < 4; ++d) {
            const int nr = r + DR[d], nc = c + DC[d];
            if (nr < 0 || nc < 0 || nr >= SIZE || nc >= SIZE)
                continue;
            const int n = nr * SIZE + nc;
            if (dist[n] >= 0 || blocks(map, nr, nc) || !can_step(map, r, c, DR[d], DC[d]))
                continue;
            dist[n] = dist[i] + 1;
            from[n] = i;
            queue.push_back(n);
        }
    }
    return result;
}

// Ranks with ties sharing their mean rank, so equal step counts neither help nor hurt.
std::vector<double> ranks(const std::vector<double>& v)
{
    std::vector<double> r(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        double less = 0, same = 0;
        for (double w : v) {
            less += w < v[i];
            same += w == v[i];
        }
        r[i] = less + (same + 1) / 2;
    }
    return r;
}

double pearson(const std::vector<double>& a, const std::vector<double>& b)
{
    const double n = (double)a.size();
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ma += a[i] / n;
        mb += b[i] / n;
    }
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    if (saa == 0 || sbb == 0)
        return 0;
    return sab / std::sqrt(saa * sbb);
}

void print_route(const LevelText& map, const Result& result)
{
    std::array<char, LEVELTEXT_CELLS> shown = map.cells;
    for (std::size_t k = 1; k < result.route.size(); ++k)
        shown[result.route[k]] = (char)('a' + (k - 1) % 26);
    for (int r = 0; r < SIZE; ++r)
        std::printf("    %.*s\n", SIZE, &shown[r * SIZE]);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 3) {
        std::fprintf(stderr, "usage: %s [LEVELS_DIR] [--routes]\n", argv[0]);
        return 2;
    }
    std::string dir = "assets/levels";
    bool routes = false;
    for (int a = 1; a < argc; ++a) {
        if (std::string(argv[a]) == "--routes")
            routes = true;
        else
            dir = argv[a];
    }

    bool ok = true;
    std::vector<double> levels, steps;
    std::printf("level  walls  fewest steps  seconds (x %.2f)\n", SECONDS_PER_STEP);
    for (int level = 1; level <= LEVELS; ++level) {
        char name[16];
        std::snprintf(name, sizeof name, "/%02d.txt", level);
        LevelText map;
        std::string error;
        if (!read_map(dir + name, map, error)) {
            std::printf("%5d  %s\n", level, error.c_str());
            ok = false;
            continue;
        }
        const Result result = solve(map);
        if (result.steps < 0) {
            std::printf("%5d  %5d  no route to the exit\n", level, map.walls);
            ok = false;
            continue;
        }
        const double seconds = result.steps * SECONDS_PER_STEP;
        const bool in_time = seconds <= MAX_SECONDS;
        std::printf("%5d  %5d  %12d  %7.2f%s\n", level, map.walls, result.steps, seconds,
                    in_time ? "" : "  over the 20 s allowed");
        if (!in_time || result.steps == 0)
            ok = false;
        if (routes)
            print_route(map, result);
        levels.push_back(level);
        steps.push_back(result.steps);
    }
    if (steps.size() == LEVELS) {
        const double rho = pearson(ranks(levels), ranks(steps));
        std::printf("rank correlation of steps with level: %.3f (at least %.1f)\n", rho,
                    MIN_RANK_CORRELATION);
        std::printf("level 10 / level 1: %d / %d (at least %d times)\n", (int)steps.back(),
                    (int)steps.front(), LAST_TO_FIRST_RATIO);
        if (rho < MIN_RANK_CORRELATION || steps.back() < LAST_TO_FIRST_RATIO * steps.front())
            ok = false;
    }
    std::printf("%s\n", ok ? "all levels pass" : "LEVEL CHECK FAILED");
    return ok ? 0 : 1;
}
