// WRAP: PARTICLE_spawn GMCLK_add ANCMT_spawn_time_lost
//
// Randomised soak of the board: every level map at every difficulty, 2,000 accepted
// rotations each (PLUMQUIST_SOAK_ROTATIONS=<n> asks for n each, for a long soak outside the
// suite: 33334 makes a million over the 30 cases), every one followed by the check / remove / collapse cycle driven tick by
// tick the way the gameplay screen drives it. After each cycle the board must be whole.
//
// The seed is printed; PLUMQUIST_SEED=<seed> repeats a run exactly when the same cases run
// in the same order. Each case reseeds from it, but the board keeps a few run-long statics
// (the refill's more_randomness, the shine), so a case seen failing under ctest, which runs
// every case in a process of its own, repeats with --gtest_filter=<that case> alone.
//
// The board's outside calls are recorded (and passed through, none needs a display): the
// particles tell how many new gems a collapse dealt, the clock and announcement calls tell
// what a rotation charged.
#include <gtest/gtest.h>

#include <unistd.h>

#include "announcements.h"
#include "gameclock.h"
#include "particles.h"
#include "puzgrid.h"

#include <algorithm>
#include <allegro.h>
#include <array>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct OutsideCalls {
    int hearts = 0;
    int sparks = 0;
    int other_particles = 0;
    std::vector<int> clock_adds;
    std::vector<int> time_lost;
    void clear() { *this = OutsideCalls{}; }
};
OutsideCalls outside;

} // namespace

extern "C" decltype(PARTICLE_spawn) __real_PARTICLE_spawn, __wrap_PARTICLE_spawn;
extern "C" void __wrap_PARTICLE_spawn(float x, float y, float dx, float dy, int kind, int life,
                                      int frame)
{
    if (kind == PARTICLE_HEART)
        ++outside.hearts;
    else if (kind == PARTICLE_SPARK)
        ++outside.sparks;
    else
        ++outside.other_particles;
    __real_PARTICLE_spawn(x, y, dx, dy, kind, life, frame);
}

extern "C" decltype(GMCLK_add) __real_GMCLK_add, __wrap_GMCLK_add;
extern "C" void __wrap_GMCLK_add(int units)
{
    outside.clock_adds.push_back(units);
    __real_GMCLK_add(units);
}

extern "C" decltype(ANCMT_spawn_time_lost) __real_ANCMT_spawn_time_lost, __wrap_ANCMT_spawn_time_lost;
extern "C" void __wrap_ANCMT_spawn_time_lost(int four)
{
    outside.time_lost.push_back(four);
    __real_ANCMT_spawn_time_lost(four);
}

namespace {

constexpr int SOAK_DEFAULT_ROTATIONS = 2000;
constexpr int SOAK_MAX_COLLAPSE_MOVES = 15;    // a full column falls in 15 steps at most
constexpr int SOAK_MAX_TICKS_PER_PRESS = 20000;   // a cascade that never settles is a fault
constexpr int SOAK_MAX_PICKS = 10000;         // blocks tried before giving up on a board
constexpr int SOAK_BOARD_X = 106, SOAK_BOARD_Y = 48;   // where the gameplay screen rests the board
constexpr int N = PUZGRID_SIZE;

unsigned int soak_base_seed()
{
    static const unsigned int seed = [] {
        const char* env = std::getenv("PLUMQUIST_SEED");
        unsigned int s = env && *env ? static_cast<unsigned int>(std::strtoul(env, nullptr, 10))
                                     : static_cast<unsigned int>(std::time(nullptr));
        std::printf("puzgrid soak seed: %u (repeat with PLUMQUIST_SEED=%u)\n", s, s);
        std::fflush(stdout);
        return s;
    }();
    return seed;
}

// Accepted rotations per case; 0 when the environment asks for something that is not a
// positive whole number, which the test refuses rather than soaking some other count.
int soak_rotations()
{
    const char* env = std::getenv("PLUMQUIST_SOAK_ROTATIONS");
    if (env == nullptr || *env == '\0')
        return SOAK_DEFAULT_ROTATIONS;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(env, &end, 10);
    if (errno != 0 || *end != '\0' || n < 1 || n > INT_MAX)
        return 0;
    return static_cast<int>(n);
}

bool soak_usable(int i)
{
    return puzgrid_walls[i] != PUZGRID_WALL && puzgrid_walls[i] != PUZGRID_EXIT;
}

// An oracle of its own for "nothing left to match": a line of three or a 2x2 block of one
// colour among usable cells, the princess excluded.
bool soak_match_left(std::string* where)
{
    auto colour = [](int r, int c) -> int {
        const int i = r * N + c;
        if (!soak_usable(i) || puzgrid_gems[i] == PUZGRID_PRINCESS)
            return -100 - i;   // unique, never equal to another cell
        return puzgrid_gems[i];
    };
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) {
            const int g = colour(r, c);
            const bool down = r + 2 < N && colour(r + 1, c) == g && colour(r + 2, c) == g;
            const bool across = c + 2 < N && colour(r, c + 1) == g && colour(r, c + 2) == g;
            const bool block = r + 1 < N && c + 1 < N && colour(r, c + 1) == g &&
                               colour(r + 1, c) == g && colour(r + 1, c + 1) == g;
            if (down || across || block) {
                std::ostringstream os;
                os << (down ? "vertical line" : across ? "horizontal line" : "block") << " at row " << r
                   << " column " << c;
                *where = os.str();
                return true;
            }
        }
    return false;
}

bool soak_princess_beside_exit()
{
    int pr = -1, pc = -1, er = -1, ec = -1;
    for (int i = 0; i < PUZGRID_CELLS; ++i) {
        if (puzgrid_gems[i] == PUZGRID_PRINCESS)
            pr = i / N, pc = i % N;
        if (puzgrid_walls[i] == PUZGRID_EXIT)
            er = i / N, ec = i % N;
    }
    return (pr == er && std::abs(pc - ec) == 1) || (pc == ec && std::abs(pr - er) == 1);
}

std::string soak_board_picture()
{
    std::ostringstream os;
    for (int r = 0; r < N; ++r) {
        for (int c = 0; c < N; ++c) {
            const int i = r * N + c;
            const int m = puzgrid_walls[i], g = puzgrid_gems[i];
            if (m == PUZGRID_WALL)
                os << '#';
            else if (m == PUZGRID_EXIT)
                os << 'E';
            else if (g == PUZGRID_PRINCESS)
                os << 'P';
            else if (g == PUZGRID_EMPTY)
                os << '.';
            else if (g < 10)
                os << g;
            else
                os << '?';
        }
        os << '\n';
    }
    return os.str();
}

struct SoakCase {
    int level;        // 0: no map file at all, the built-in board
    int difficulty;
};

void PrintTo(const SoakCase& c, std::ostream* os)
{
    *os << "level " << c.level << ", " << c.difficulty << " colours";
}

std::string soak_case_name(const testing::TestParamInfo<SoakCase>& info)
{
    std::ostringstream os;
    os << "level" << info.param.level << "_colours" << info.param.difficulty;
    return os.str();
}

// The maps are in the run folder: a soak started anywhere else (the project root) goes there
// rather than quietly soaking the built-in board alone.
void soak_enter_run_folder()
{
    const char* run = std::getenv("PLUMQUIST_RUN_DIR");
    if (run == nullptr || run[0] == '\0')
        run = PLUMQUIST_RUN_DIR_DEFAULT;
    if (chdir(run) != 0)
        std::fprintf(stderr, "soak: cannot enter the run folder %s; looking for the maps here\n", run);
}

std::vector<SoakCase> soak_cases()
{
    soak_enter_run_folder();
    std::vector<SoakCase> cases;
    char path[64];
    for (int level = 1; level <= 10; ++level) {
        std::snprintf(path, sizeof path, "./lvl/%02d.pcx", level);
        std::FILE* f = std::fopen(path, "rb");
        if (f == nullptr)
            continue;   // the asset tool has not written this map (yet)
        std::fclose(f);
        for (int d = 4; d <= 6; ++d)
            cases.push_back({level, d});
    }
    if (cases.empty())
        for (int d = 4; d <= 6; ++d)
            cases.push_back({0, d});
    return cases;
}

class PuzgridSoak : public ::testing::TestWithParam<SoakCase> {
protected:
    static void SetUpTestSuite()
    {
        // The map loader reads images: Allegro without a display or sound is enough.
        static bool started = false;
        if (!started) {
            started = true;
            install_allegro(SYSTEM_NONE, &errno, nullptr);
        }
    }

    void SetUp() override
    {
        const SoakCase& c = GetParam();
        seed_ = soak_base_seed() + 7919u * static_cast<unsigned int>(c.level) +
                static_cast<unsigned int>(c.difficulty);
        std::srand(seed_);
        char path[64];
        std::snprintf(path, sizeof path, "./lvl/%02d.pcx", c.level);
        testing::internal::CaptureStderr();
        puzgrid_load_map(c.level == 0 ? "./lvl/none.pcx" : path);
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_EQ(report, "") << "the level map must decode: " << path;
        puzgrid_set_difficulty_level(c.difficulty);
        puzgrid_randomize_puzzle();
        map_ = puzgrid_walls;
        puzgrid_animation_clock = 0;
        puzgrid_remove.fill(0);
        // The placement the gameplay screen's drawing leaves behind at the board's resting place.
        PUZGRID_BORDER_HPOS = SOAK_BOARD_X;
        PUZGRID_BORDER_VPOS = SOAK_BOARD_Y;
        PUZGRID_GEM_HPOS = SOAK_BOARD_X + 16;
        PUZGRID_GEM_VPOS = SOAK_BOARD_Y + 16;
        pending_ = 0;
        outside.clear();
    }

    std::string where() const
    {
        std::ostringstream os;
        os << "seed " << seed_ << " (base " << soak_base_seed() << "), level " << GetParam().level
           << ", " << GetParam().difficulty << " colours, rotation " << rotation_ << "\n"
           << soak_board_picture();
        return os.str();
    }

    // One gameplay tick of the board while playing: the animation step, then the screen's
    // handler, which touches the board only at rest. True when this tick's check found nothing
    // on a board at rest: the cascade is over.
    bool tick(bool press, int direction)
    {
        puzgrid_animate();
        if (puzgrid_animation_clock != 0)
            return false;
        if (pending_ != 0) {
            collapse_step();   // when this was the last step, the next rest tick checks again
            return false;
        }
        if (press)
            puzgrid_rotate_reticled_gems(direction);
        pending_ = puzgrid_check_for_matches();
        if (pending_ != 0) {
            ++checks_found_;
            moves_this_collapse_ = 0;
        }
        const bool found = pending_ != 0;
        removed_ += puzgrid_remove_matched_gems();
        if (pending_ != 0)
            collapse_step();
        return !found && puzgrid_animation_clock == 0;
    }

    void collapse_step()
    {
        pending_ = puzgrid_collapse_gems();
        if (pending_ == 0)
            return;
        ++moves_this_collapse_;
        longest_collapse_ = std::max(longest_collapse_, moves_this_collapse_);
        ASSERT_LE(moves_this_collapse_, SOAK_MAX_COLLAPSE_MOVES)
            << "collapse still moving after " << SOAK_MAX_COLLAPSE_MOVES << " steps; " << where();
    }

    // From a board at rest: one press (or none), then ticks until the cascade is over.
    void settle(bool press, int direction)
    {
        removed_ = 0;
        for (int t = 0; t < SOAK_MAX_TICKS_PER_PRESS; ++t) {
            const bool rested = tick(press && t == 0, direction);
            if (HasFatalFailure() || rested)
                return;
        }
        FAIL() << "board never came to rest within " << SOAK_MAX_TICKS_PER_PRESS << " ticks; " << where();
    }

    void expect_whole_board()
    {
        int princesses = 0;
        const int n = puzgrid_difficulty;
        for (int i = 0; i < PUZGRID_CELLS; ++i) {
            const int g = puzgrid_gems[i];
            ASSERT_NE(g, PUZGRID_EMPTY) << "empty cell at rest: row " << i / N << " column " << i % N
                                        << "; " << where();
            if (g == PUZGRID_PRINCESS) {
                ++princesses;
                ASSERT_TRUE(soak_usable(i)) << "princess on a wall or the exit at row " << i / N
                                            << " column " << i % N << "; " << where();
            } else {
                ASSERT_LT(g, n) << "gem code out of range at row " << i / N << " column " << i % N
                                << "; " << where();
            }
            ASSERT_EQ(puzgrid_remove[i], 0) << "mark left at rest; " << where();
            ASSERT_EQ(puzgrid_animations[i], PUZGRID_SLIDE_NONE) << "slide code left at rest; " << where();
        }
        ASSERT_EQ(princesses, 1) << where();
        ASSERT_EQ(puzgrid_walls, map_) << "map codes changed; " << where();
        std::string match;
        ASSERT_FALSE(soak_match_left(&match)) << match << " left at rest; " << where();
        // Every emptied cell was refilled by exactly one new gem, each with 4 sparks; a removal
        // gives every emptied cell 5 hearts and 3 sparks.
        ASSERT_EQ(outside.hearts, 5 * removed_) << where();
        ASSERT_EQ(outside.sparks, 3 * removed_ + 4 * removed_)
            << "new gems dealt differ from cells emptied; " << where();
        ASSERT_EQ(outside.other_particles, 0) << where();
        ASSERT_EQ(puzgrid_check_player_at_exit(), soak_princess_beside_exit() ? -1 : 0) << where();
    }

    // A random block the gameplay screen could aim at, through the pointer as the screen
    // hands it over (pointer + 16), with its verdict.
    void aim_at_random_block(bool* blocked, bool* holds_princess)
    {
        const int rx = 1 + std::rand() % (N - 1);
        const int ry = 1 + std::rand() % (N - 1);
        const int x = PUZGRID_GEM_HPOS + 32 * rx + std::rand() % 32;
        const int y = PUZGRID_GEM_VPOS + 32 * ry + std::rand() % 32;
        puzgrid_move_reticle(x, y);
        EXPECT_EQ(puzgrid_reticle_x, rx);
        EXPECT_EQ(puzgrid_reticle_y, ry);
        EXPECT_EQ(puzgrid_cursor_is_inside, -1);
        const std::array<int, 4> block = {(ry - 1) * N + rx - 1, (ry - 1) * N + rx, ry * N + rx - 1,
                                          ry * N + rx};
        *blocked = false;
        *holds_princess = false;
        for (int i : block) {
            *blocked = *blocked || !soak_usable(i);
            *holds_princess = *holds_princess || puzgrid_gems[i] == PUZGRID_PRINCESS;
        }
    }

    unsigned int seed_ = 0;
    std::array<std::uint8_t, PUZGRID_CELLS> map_{};
    int pending_ = 0;               // the screen's collapse-pending state
    int moves_this_collapse_ = 0;   // collapse steps that returned -1 since the last check found matches
    int checks_found_ = 0;
    int longest_collapse_ = 0;
    int removed_ = 0;               // cells emptied since the last press
    int rotation_ = 0;
};

TEST_P(PuzgridSoak, RotationsKeepTheBoardWhole)
{
    const int rotations = soak_rotations();
    ASSERT_GT(rotations, 0) << "PLUMQUIST_SOAK_ROTATIONS must be a positive whole number, not \""
                            << std::getenv("PLUMQUIST_SOAK_ROTATIONS") << "\"";
    // The dealt board may hold vertical lines: the round's first rest tick clears them.
    settle(false, 0);
    ASSERT_FALSE(HasFatalFailure());
    expect_whole_board();
    ASSERT_FALSE(HasFatalFailure());

    int refused = 0;
    for (rotation_ = 1; rotation_ <= rotations; ++rotation_) {
        bool blocked = true, holds_princess = false;
        int picks = 0;
        for (; picks < SOAK_MAX_PICKS; ++picks) {
            aim_at_random_block(&blocked, &holds_princess);
            if (!blocked)
                break;
            // A press on a wall or the exit is refused: no change, no cost, no slide.
            const auto gems = puzgrid_gems;
            outside.clear();
            puzgrid_rotate_reticled_gems(std::rand() % 2);
            ++refused;
            ASSERT_EQ(puzgrid_gems, gems) << "refused rotation moved gems; " << where();
            ASSERT_EQ(puzgrid_animation_clock, 0) << where();
            ASSERT_TRUE(outside.clock_adds.empty() && outside.time_lost.empty()) << where();
        }
        ASSERT_LT(picks, SOAK_MAX_PICKS) << "no open 2x2 block on this map; " << where();

        outside.clear();
        settle(true, std::rand() % 2);
        ASSERT_FALSE(HasFatalFailure());
        // The rotation charged the princess's extra cost exactly when it carried her.
        ASSERT_EQ(outside.time_lost.size(), 1u) << where();
        EXPECT_EQ(outside.time_lost[0], holds_princess ? -1 : 0) << where();
        EXPECT_EQ(outside.clock_adds, holds_princess ? std::vector<int>{-3} : std::vector<int>{}) << where();
        expect_whole_board();
        ASSERT_FALSE(HasFatalFailure());
    }
    std::printf("level %d, %d colours: %d rotations, %d refused presses, %d matching checks, "
                "longest collapse %d steps\n",
                GetParam().level, GetParam().difficulty, rotations, refused, checks_found_,
                longest_collapse_);
}

INSTANTIATE_TEST_SUITE_P(EveryLevelAndDifficulty, PuzgridSoak, ::testing::ValuesIn(soak_cases()),
                         soak_case_name);

} // namespace
