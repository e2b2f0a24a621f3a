// WRAP: puzgrid_swap_gems
#include <gtest/gtest.h>

#include "monster.h"
#include "puzgrid.h"

#include <set>
#include <vector>

// The board is faked: every swap a monster asks for is recorded, and the fake refuses the
// directions a case lists. One test passes through to the real board instead.
namespace {

// Checks how monsters enter their fixed pool and how they step away from a given cell. A link-time
// wrapper stands in for puzgrid_swap_gems: it logs the request and answers from
// refused_directions, or forwards to the real board when swap_pass_through is set. A step case
// places a record in the pool, runs MONSTER_think_all and compares the logged swaps and the final
// cell. The spawn's search start carries over from test to test, so spawn tests that name exact
// records first call rewind_search_start_to.
struct SwapCall {
    int x, y, direction;
    bool operator==(const SwapCall& o) const { return x == o.x && y == o.y && direction == o.direction; }
};

std::vector<SwapCall> swap_calls;
// A refusal depends on the direction alone and not on the cell, so it holds for all the swaps of a
// case.
std::set<int> refused_directions;
bool swap_pass_through = false;

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of SwapCall;
// failed list comparisons then print readable swaps.
void PrintTo(const SwapCall& c, std::ostream* os)
{
    *os << "(" << c.x << "," << c.y << " dir " << c.direction << ")";
}

} // namespace

extern "C" decltype(puzgrid_swap_gems) __real_puzgrid_swap_gems, __wrap_puzgrid_swap_gems;
extern "C" int __wrap_puzgrid_swap_gems(int x, int y, int direction)
{
    // Forwarded calls are not logged, so a test in this mode judges by the board and the pool.
    if (swap_pass_through)
        return __real_puzgrid_swap_gems(x, y, direction);
    swap_calls.push_back({x, y, direction});
    // 0 means refused and -1 accepted; the monster changes its cell after an accepted swap.
    return refused_directions.count(direction) ? 0 : -1;
}

namespace {

// UP lowers y and LEFT lowers x: from (2,5), UP leads to (2,4).
enum { UP = 1, LEFT = 2, RIGHT = 3, DOWN = 4 };

void clear_pool()
{
    // The count is a separate global and must be zeroed along with the records. The spawn's search
    // start stays where it was.
    monster_pool.fill(MONSTER_record{0, 0, 0});
    monster_num_active = 0;
}

// Returns -1 for an empty pool and -2 for more than one record in use, so a check for >= 0 rejects
// both.
int only_record_in_use()
{
    int found = -1;
    for (int i = 0; i < MONSTER_POOL_SIZE; ++i)
        if (monster_pool[i].in_use != 0) {
            if (found >= 0)
                return -2;
            found = i;
        }
    return found;
}

// The spawn's search start is private to the module; walk it, one lone spawn into an
// empty pool at a time, until the next spawn will begin at `record`. Leaves the pool empty.
void rewind_search_start_to(int record)
{
    // A search begins one past the record taken last, so starting at 5 needs a last spawn in 4,
    // and starting at 0 needs one in 23.
    const int wanted_last = (record + MONSTER_POOL_SIZE - 1) % MONSTER_POOL_SIZE;
    // A lone spawn moves the start on by one, so one lap reaches any record; the second lap is
    // margin before giving up.
    for (int tries = 0; tries < 2 * MONSTER_POOL_SIZE; ++tries) {
        clear_pool();
        MONSTER_spawn(0, 0);
        const int got = only_record_in_use();
        ASSERT_GE(got, 0) << "a spawn into an empty pool must take exactly one record";
        if (got == wanted_last) {
            clear_pool();
            return;
        }
    }
    // A fatal failure leaves this function but not its caller, which is why the tests ask
    // HasFatalFailure() after calling it.
    FAIL() << "the spawn's search start never reached record " << record;
}

class MonsterSpawn : public ::testing::Test {
protected:
    void SetUp() override { swap_pass_through = false; }
};

TEST_F(MonsterSpawn, FirstFreeRecordTakesTheCell)
{
    rewind_search_start_to(5);
    ASSERT_FALSE(HasFatalFailure());
    MONSTER_spawn(9, 13);
    EXPECT_EQ(only_record_in_use(), 5);
    EXPECT_EQ(monster_pool[5].x, 9);
    EXPECT_EQ(monster_pool[5].y, 13);
    EXPECT_EQ(monster_pool[5].in_use, -1);
    EXPECT_EQ(monster_num_active, 1);
    MONSTER_spawn(1, 2);   // the next search begins after the record just taken
    EXPECT_EQ(monster_pool[6].in_use, -1);
    EXPECT_EQ(monster_num_active, 2);
}

// Each case: where the search begins, which records are already taken, and what happens
// to this spawn and the next one.
struct SpawnCase {
    const char* what;
    int start;
    std::vector<int> taken;
    int expect_record;        // record the spawn takes, -1 when it finds no room
    int expect_next_record;   // record the following spawn takes
};

TEST_F(MonsterSpawn, SearchProbesTwelveRecordsAndWraps)
{
    const std::vector<int> first_twelve = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const std::vector<int> first_eleven = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // A search looks at twelve records from its start, modulo 24. Starting at 21 with 21 to 23
    // taken, the fourth look is at record 0, and the next search starts at 1. Starting at 20 with
    // twelve taken it finds nothing and restarts at (20 + 12) % 24 = 8.
    const std::vector<SpawnCase> cases = {
        {"records 0..11 taken: no room, next search starts at 12", 0, first_twelve, -1, 12},
        {"the twelfth record examined is still found", 0, first_eleven, 11, 12},
        {"search wraps from 23 to 0", 21, {21, 22, 23}, 0, 1},
        {"a failed search wraps its restart too", 20, {20, 21, 22, 23, 0, 1, 2, 3, 4, 5, 6, 7}, -1, 8},
        {"the record after 23 is 0", 23, {}, 23, 0},
    };
    for (const SpawnCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Must come before the taken records are marked, because it empties the pool.
        rewind_search_start_to(c.start);
        ASSERT_FALSE(HasFatalFailure());
        // Marked by hand without raising monster_num_active, so the count still starts at 0 and
        // shows the tested spawns alone.
        for (int r : c.taken)
            monster_pool[r] = {r, r, -1};
        auto before = monster_pool;

        MONSTER_spawn(4, 7);
        int count_after_first = monster_num_active;
        if (c.expect_record < 0) {
            EXPECT_EQ(count_after_first, 0);
            for (int i = 0; i < MONSTER_POOL_SIZE; ++i)
                EXPECT_EQ(monster_pool[i].in_use, before[i].in_use) << "record " << i;
        } else {
            EXPECT_EQ(count_after_first, 1);
            EXPECT_EQ(monster_pool[c.expect_record].in_use, -1);
            EXPECT_EQ(monster_pool[c.expect_record].x, 4);
            EXPECT_EQ(monster_pool[c.expect_record].y, 7);
        }
        // A fresh snapshot, to prove below that the second spawn took a record that was free just
        // before it.
        before = monster_pool;
        MONSTER_spawn(11, 3);
        EXPECT_EQ(monster_num_active, count_after_first + 1);
        EXPECT_EQ(before[c.expect_next_record].in_use, 0);
        EXPECT_EQ(monster_pool[c.expect_next_record].in_use, -1);
        EXPECT_EQ(monster_pool[c.expect_next_record].x, 11);
        EXPECT_EQ(monster_pool[c.expect_next_record].y, 3);
    }
}

TEST_F(MonsterSpawn, FullPoolSpawnsNothing)
{
    clear_pool();
    // No rewind is needed: wherever the search starts, 24 spawns in a row go once round the pool.
    // The remainder keeps x within 15 columns.
    for (int i = 0; i < MONSTER_POOL_SIZE; ++i)
        MONSTER_spawn(i % 15, 2);
    EXPECT_EQ(monster_num_active, MONSTER_POOL_SIZE);
    for (const MONSTER_record& m : monster_pool)
        EXPECT_EQ(m.in_use, -1);
    const auto before = monster_pool;
    // Three failed searches of twelve records cover 36 places, more than the whole pool, so a
    // record that could wrongly be overwritten would be met.
    for (int i = 0; i < 3; ++i)
        MONSTER_spawn(14, 14);
    EXPECT_EQ(monster_num_active, MONSTER_POOL_SIZE);
    for (int i = 0; i < MONSTER_POOL_SIZE; ++i) {
        EXPECT_EQ(monster_pool[i].x, before[i].x);
        EXPECT_EQ(monster_pool[i].y, before[i].y);
    }
    clear_pool();
}

// ---------------------------------------------------------------------------
// The step rule, against the fake board.

struct StepCase {
    const char* what;
    int x, y;     // the monster's cell
    int tx, ty;   // the cell it moves away from
    // Stays in force for the whole case, second tries included.
    std::set<int> refused;
    // Compared in order, with the cell the monster stood on at the time of each request.
    std::vector<SwapCall> expect_calls;
    int expect_x, expect_y;
};

class MonsterStep : public ::testing::Test {
protected:
    void SetUp() override
    {
        swap_pass_through = false;
        swap_calls.clear();
        refused_directions.clear();
        clear_pool();
    }
    // The pool is global; leaving it empty keeps these monsters out of later tests.
    void TearDown() override { clear_pool(); }
};

TEST_F(MonsterStep, StepsAwayAlongTheLongerAxisWithSecondTries)
{
    // Offsets are the monster's cell minus the given one. From (2,5) against (10,6) they are -8
    // and -1, so LEFT is tried first. If it is refused and the other offset is negative, UP and
    // then DOWN are both tried, the second from the cell the first one reached: (2,5), (2,4) and
    // back to (2,5). A zero or positive other offset ends the turn after the first refusal.
    const std::vector<StepCase> cases = {
        {"horizontal, left accepted", 2, 5, 10, 6, {}, {{2, 5, LEFT}}, 1, 5},
        {"horizontal, left refused, dy < 0: up then down from the cell reached",
         2, 5, 10, 6, {LEFT}, {{2, 5, LEFT}, {2, 5, UP}, {2, 4, DOWN}}, 2, 5},
        {"horizontal, left and up refused: down from the start cell",
         2, 5, 10, 6, {LEFT, UP}, {{2, 5, LEFT}, {2, 5, UP}, {2, 5, DOWN}}, 2, 6},
        {"horizontal, left refused, up accepted, down refused: ends one row up",
         2, 5, 10, 6, {LEFT, DOWN}, {{2, 5, LEFT}, {2, 5, UP}, {2, 4, DOWN}}, 2, 4},
        {"horizontal, left refused, dy = 0: nothing more", 2, 5, 10, 5, {LEFT}, {{2, 5, LEFT}}, 2, 5},
        {"horizontal, left refused, dy > 0: nothing more", 2, 7, 10, 5, {LEFT}, {{2, 7, LEFT}}, 2, 7},
        {"horizontal, right accepted", 12, 5, 3, 4, {}, {{12, 5, RIGHT}}, 13, 5},
        {"horizontal, right refused, dy < 0: up then down",
         12, 3, 3, 4, {RIGHT}, {{12, 3, RIGHT}, {12, 3, UP}, {12, 2, DOWN}}, 12, 3},
        {"vertical, up accepted", 4, 2, 5, 9, {}, {{4, 2, UP}}, 4, 1},
        {"vertical, up refused, dx < 0: left then right from the cell reached",
         4, 2, 5, 9, {UP}, {{4, 2, UP}, {4, 2, LEFT}, {3, 2, RIGHT}}, 4, 2},
        {"vertical, up and right refused: ends one column left",
         4, 2, 5, 9, {UP, RIGHT}, {{4, 2, UP}, {4, 2, LEFT}, {3, 2, RIGHT}}, 3, 2},
        {"vertical, up and left refused: right from the start cell",
         4, 2, 5, 9, {UP, LEFT}, {{4, 2, UP}, {4, 2, LEFT}, {4, 2, RIGHT}}, 5, 2},
        {"vertical, down accepted", 6, 12, 6, 3, {}, {{6, 12, DOWN}}, 6, 13},
        {"vertical, down refused, dx = 0: nothing more", 6, 12, 6, 3, {DOWN}, {{6, 12, DOWN}}, 6, 12},
        {"vertical, down refused, dx > 0: nothing more", 8, 12, 6, 3, {DOWN}, {{8, 12, DOWN}}, 8, 12},
        {"equal distances count as vertical", 3, 3, 5, 5, {}, {{3, 3, UP}}, 3, 2},
        {"on the given cell: no swap at all", 7, 7, 7, 7, {}, {}, 7, 7},
        {"board edge: the board's refusal keeps the monster on it",
         0, 0, 9, 1, {LEFT, UP}, {{0, 0, LEFT}, {0, 0, UP}, {0, 0, DOWN}}, 0, 1},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.what);
        swap_calls.clear();
        refused_directions = c.refused;
        clear_pool();
        // Placed directly, so the case does not depend on where a spawn would search.
        monster_pool[9] = {c.x, c.y, -1};

        MONSTER_think_all(c.tx, c.ty);

        EXPECT_EQ(swap_calls, c.expect_calls);
        EXPECT_EQ(monster_pool[9].x, c.expect_x);
        EXPECT_EQ(monster_pool[9].y, c.expect_y);
        EXPECT_EQ(monster_pool[9].in_use, -1);
    }
}

TEST_F(MonsterStep, OnlyLiveRecordsMoveInPoolOrder)
{
    monster_pool[3] = {1, 1, -1};
    // Were this record live, its offsets of 2 and 8 from (7,1) would ask for a step down, which
    // the expected list would expose.
    monster_pool[5] = {9, 9, 0};   // a free record with stale coordinates
    monster_pool[10] = {13, 2, -1};
    MONSTER_think_all(7, 1);
    const std::vector<SwapCall> expected = {{1, 1, LEFT}, {13, 2, RIGHT}};
    EXPECT_EQ(swap_calls, expected);
    EXPECT_EQ(monster_pool[5].x, 9);
    EXPECT_EQ(monster_pool[5].y, 9);
    EXPECT_EQ(monster_pool[3].x, 0);
    EXPECT_EQ(monster_pool[10].x, 14);
}

// Against the real board: the monster carries the gem of its cell, walls and a princess
// start refuse, and a running slide refuses every step.
struct BoardCase {
    const char* what;
    // Row first, the reverse of the x, y order used for monsters.
    std::vector<std::pair<int, int>> blocked;   // (row, column) with their map codes
    // Matched to blocked by index, so both lists need the same length.
    std::vector<int> blocked_codes;
    int clock;
    int expect_x, expect_y;
    // Holds cell indices, row * 15 + column, and at most one pair, since the test applies just the
    // first.
    std::vector<std::pair<int, int>> swapped;   // two cells whose gems traded places, if any
};

TEST_F(MonsterStep, CarriesItsGemOnTheRealBoard)
{
    // The monster at column 2, row 5 tries left first. With a wall there it goes up and comes back
    // down, and the second swap undoes the first, so the gems end as they began. With up refused
    // as well, the step down remains and trades cells 77 and 92.
    const std::vector<BoardCase> cases = {
        {"open board: one step left", {}, {}, 0, 1, 5, {{5 * 15 + 2, 5 * 15 + 1}}},
        {"wall on the left: up and back down leaves the board as it was",
         {{5, 1}}, {PUZGRID_WALL}, 0, 2, 5, {}},
        {"exit on the left, princess start above: only the step down is taken",
         {{5, 1}, {4, 2}}, {PUZGRID_EXIT, PUZGRID_PRINCESS_START}, 0, 2, 6, {{5 * 15 + 2, 6 * 15 + 2}}},
        {"board sliding: every swap refused", {}, {}, -15, 2, 5, {}},
    };
    swap_pass_through = true;
    // The real board's globals are about to be overwritten and are put back at the end. The loop
    // uses no fatal checks, so the restore is reached even when a case fails.
    const auto saved_walls = puzgrid_walls;
    const auto saved_gems = puzgrid_gems;
    const int saved_clock = puzgrid_animation_clock;
    for (const BoardCase& c : cases) {
        SCOPED_TRACE(c.what);
        puzgrid_walls.fill(PUZGRID_OPEN);
        for (size_t k = 0; k < c.blocked.size(); ++k)
            puzgrid_walls[c.blocked[k].first * 15 + c.blocked[k].second] =
                static_cast<std::uint8_t>(c.blocked_codes[k]);
        // Gems that trade places must differ or a swap would not show: cells 77, 76 and 92 get 5,
        // 4 and 2.
        for (int i = 0; i < PUZGRID_CELLS; ++i)
            puzgrid_gems[i] = static_cast<std::uint8_t>(i % 6);   // (5,2) and (5,1) differ
        puzgrid_animation_clock = c.clock;
        // Copied before the monsters think, then given the expected trade, so the final comparison
        // covers the whole board and not just the two cells.
        auto expect_gems = puzgrid_gems;
        if (!c.swapped.empty())
            std::swap(expect_gems[c.swapped[0].first], expect_gems[c.swapped[0].second]);
        clear_pool();
        monster_pool[0] = {2, 5, -1};

        MONSTER_think_all(10, 6);

        EXPECT_EQ(monster_pool[0].x, c.expect_x);
        EXPECT_EQ(monster_pool[0].y, c.expect_y);
        EXPECT_EQ(puzgrid_gems, expect_gems);
    }
    swap_pass_through = false;
    puzgrid_walls = saved_walls;
    puzgrid_gems = saved_gems;
    puzgrid_animation_clock = saved_clock;
}

} // namespace
