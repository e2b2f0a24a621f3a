// The ten level maps: the PCX files the game reads match their readable sources in
// assets/levels, cell for cell, through the board's own loader; and the level checker
// proves them winnable in time and rising in difficulty, and rejects maps that are not.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "puzgrid.h"
#include "testgl.h"
#include "testkit.h"

namespace {

constexpr int LEVELS = 10;
constexpr int SIZE = 15;

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string level_name(int level, const char* ext)
{
    char name[32];
    std::snprintf(name, sizeof name, "%02d.%s", level, ext);
    return name;
}

// The 15 map rows of a level source, comments skipped.
std::vector<std::string> source_rows(int level)
{
    std::ifstream in(env("PLUMQUIST_SOURCE_DIR") + "/assets/levels/" + level_name(level, "txt"));
    std::vector<std::string> rows;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != ';')
            rows.push_back(line);
    return rows;
}

class LevelMaps : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(TEST_start_allegro_headless());
    }
};

TEST_F(LevelMaps, ImagesAre15By17WithWhiteReservedRowsAndExactColours)
{
    for (int level = 1; level <= LEVELS; ++level) {
        SCOPED_TRACE(level);
        const std::string path = "./lvl/" + level_name(level, "pcx");
        set_color_depth(24);
        set_color_conversion(COLORCONV_TOTAL);
        BITMAP* bmp = load_bitmap(path.c_str(), nullptr);
        ASSERT_NE(bmp, nullptr) << path;
        EXPECT_EQ(bmp->w, 15);
        EXPECT_EQ(bmp->h, 17);
        ASSERT_EQ(bitmap_color_depth(bmp), 24);
        int red = 0, green = 0, stray = 0;
        for (int y = 0; y < bmp->h; ++y)
            for (int x = 0; x < bmp->w; ++x) {
                const int p = getpixel(bmp, x, y);
                const int r = getr24(p), g = getg24(p), b = getb24(p);
                const bool white = r == 255 && g == 255 && b == 255;
                if (y >= SIZE) {
                    EXPECT_TRUE(white) << "reserved row " << y << " column " << x;
                    continue;
                }
                red += r == 255 && g == 0 && b == 0;
                green += r == 0 && g == 255 && b == 0;
                stray += !white && !(r == 0 && g == 0 && b == 0) && !(r == 255 && g == 0 && b == 0) &&
                         !(r == 0 && g == 255 && b == 0);
            }
        EXPECT_EQ(red, 1);
        EXPECT_EQ(green, 1);
        EXPECT_EQ(stray, 0) << "colours other than black, red, green and white";
        destroy_bitmap(bmp);
    }
}

TEST_F(LevelMaps, BoardLoaderReadsEveryCellAsTheSourceSays)
{
    for (int level = 1; level <= LEVELS; ++level) {
        SCOPED_TRACE(level);
        const std::vector<std::string> rows = source_rows(level);
        ASSERT_EQ(rows.size(), 15u);
        puzgrid_load_map(("./lvl/" + level_name(level, "pcx")).c_str());
        int walls = 0;
        for (int r = 0; r < SIZE; ++r) {
            ASSERT_EQ(rows[r].size(), 15u);
            for (int c = 0; c < SIZE; ++c) {
                const char ch = rows[r][c];
                const int want = ch == '#' ? PUZGRID_WALL
                                 : ch == 'P' ? PUZGRID_PRINCESS_START
                                 : ch == 'E' ? PUZGRID_EXIT
                                             : PUZGRID_OPEN;
                EXPECT_EQ(puzgrid_walls[r * SIZE + c], want) << "row " << r << " column " << c;
                walls += ch == '#';
            }
        }
        EXPECT_GT(walls, 0) << "a level without walls is the built-in board";
        // White reserved rows leave the monster settings alone (they start at 0).
        EXPECT_EQ(puzgrid_max_monsters, 0);
        EXPECT_EQ(puzgrid_turns_between_monsters, 0);
    }
}

struct CheckRun {
    int status;
    std::string output;
};

CheckRun run_levelcheck(const std::string& dir)
{
    const std::string cmd = TEST_build_dir() + "/tools/levelcheck '" + dir + "' 2>&1";
    CheckRun run{-1, ""};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return run;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p))
        run.output += buf;
    const int st = pclose(p);
    run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return run;
}

// Level sets that break one rule each; the checker must refuse every one of them.
std::string open_map(int pr, int pc, int er, int ec)
{
    std::string m;
    for (int r = 0; r < SIZE; ++r) {
        std::string row(SIZE, '.');
        if (r == pr) row[pc] = 'P';
        if (r == er) row[ec] = 'E';
        m += row + "\n";
    }
    return m;
}

// Level n of a set that passes: the princess n + 2 cells above the cell over the exit.
std::string good_map(int level)
{
    return open_map(13 - (level + 2), 14, 14, 14);
}

// Walls across the board, open at alternate ends, from the top-left to the bottom-right.
std::string serpentine()
{
    std::string m = open_map(0, 0, 14, 14);
    for (int r : {3, 6, 9, 12})
        for (int c = 0; c < SIZE; ++c)
            if ((r % 2 == 1) ? c <= 12 : c >= 2)
                m[r * (SIZE + 1) + c] = '#';
    return m;
}

void write_good_set(const std::string& dir)
{
    for (int level = 1; level <= LEVELS; ++level)
        TEST_write_file(dir + "/" + level_name(level, "txt"), good_map(level));
}

// The fewest steps the checker's table gives for `level`, -1 when it has none.
int table_steps(const std::string& output, int level)
{
    std::size_t pos = 0;
    while (pos < output.size()) {
        const std::size_t end = output.find('\n', pos);
        const std::string line = output.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        int lvl = 0, walls = 0, steps = 0;
        if (std::sscanf(line.c_str(), "%d %d %d", &lvl, &walls, &steps) == 3 && lvl == level)
            return steps;
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return -1;
}

TEST(LevelCheck, ShippedLevelsAreWinnableInTimeAndRiseInDifficulty)
{
    const CheckRun run = run_levelcheck(env("PLUMQUIST_SOURCE_DIR") + "/assets/levels");
    std::printf("%s", run.output.c_str());
    EXPECT_EQ(run.status, 0);
    int previous = 0;
    for (int level = 1; level <= LEVELS; ++level) {
        const int steps = table_steps(run.output, level);
        EXPECT_GT(steps, 0) << "no table row for level " << level;
        EXPECT_LE(steps * 0.65, 20.0) << "level " << level;
        EXPECT_GE(steps, previous) << "level " << level << " is easier than the one before";
        previous = steps;
    }
    EXPECT_GE(table_steps(run.output, 10), 3 * table_steps(run.output, 1));
    EXPECT_NE(run.output.find("all levels pass"), std::string::npos);
}

TEST(LevelCheck, RejectsBrokenLevelSets)
{
    struct Case {
        const char* what;
        int level;           // the level replaced, 0 for a whole set replaced below
        std::string map;
        const char* expect;  // text the checker prints about it
    };
    std::string walled = open_map(2, 2, 12, 12);
    // A wall ring around the exit leaves no cell beside it that a turn can reach.
    for (int r = 10; r <= 14; ++r)
        for (int c = 10; c <= 14; ++c)
            if (r == 10 || c == 10)
                walled[r * (SIZE + 1) + c] = '#';
    std::string corridor = open_map(0, 0, 14, 14);   // 27 steps: too long for level 1
    std::string two_princesses = open_map(7, 2, 7, 12);
    two_princesses[3 * (SIZE + 1) + 3] = 'P';
    const Case cases[] = {
        {"unwinnable level", 10, walled, "no route"},
        {"level over the time allowed", 5, serpentine(), "over the 20 s allowed"},
        {"first level as hard as the last", 1, corridor, "LEVEL CHECK FAILED"},
        {"two princesses", 3, two_princesses, "exactly one P and one E"},
        {"short row", 4, "...\n", "not 15 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        write_good_set(dir.path);
        const CheckRun sane = run_levelcheck(dir.path);
        ASSERT_EQ(sane.status, 0) << "the fixture set itself must pass:\n" << sane.output;
        TEST_write_file(dir.path + "/" + level_name(c.level, "txt"), c.map);
        const CheckRun run = run_levelcheck(dir.path);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.expect), std::string::npos) << run.output;
    }
}

TEST(LevelCheck, TurnsThroughAGapNeedTwoFreeColumns)
{
    // A wall across the board with a one-cell gap: no 2x2 block fits through it, so the
    // princess cannot pass; widening the gap to two cells opens the way.
    auto set_with_gap = [](int width) {
        std::string m = open_map(2, 7, 12, 7);
        for (int c = 0; c < SIZE; ++c)
            if (c < 7 || c >= 7 + width)
                m[6 * (SIZE + 1) + c] = '#';
        return m;
    };
    for (int width : {1, 2}) {
        SCOPED_TRACE(width);
        TestDir dir;
        write_good_set(dir.path);
        TEST_write_file(dir.path + "/" + level_name(10, "txt"), set_with_gap(width));
        const CheckRun run = run_levelcheck(dir.path);
        if (width == 1) {
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.output.find("no route"), std::string::npos) << run.output;
        } else {
            // Straight down from row 2 to row 11, beside the exit at row 12: 9 turns.
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(table_steps(run.output, 10), 9) << run.output;
        }
    }
}

}  // namespace
