// The board model: difficulty, level map decoding, the deal and the win test.
// WRAP: rand
#include <gtest/gtest.h>

#include "datafile.h"
#include "puzgrid.h"
#include "testgl.h"
#include "testkit.h"
#include "testrand.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// These tests write small PCX maps, load them with puzgrid_load_map or puzgrid_read_map, and check
// the decoded board, the error report and the monster settings; the later ones check the deal and
// the win test. A pixel's x is the board column and y the row, the reverse of TEST_cell's argument
// order. The tests share the board globals without a fixture, so a test sets the state it depends
// on, and several put changed settings back at the end.
struct MapPixel {
    int x, y, r, g, b;
};

// A 15x17 image, white everywhere but the listed pixels, saved as PCX at the given depth.
void write_map(const std::string& path, int depth, const std::vector<MapPixel>& pixels,
               int w = 15, int h = 17)
{
    // At 8 bits all 256 palette entries start as white, since Allegro palette channels run from 0
    // to 63. Index 0 stays white and serves as the background.
    PALETTE pal;
    for (int i = 0; i < 256; ++i)
        pal[i].r = pal[i].g = pal[i].b = 63;
    BITMAP* bmp = create_bitmap_ex(depth, w, h);
    ASSERT_NE(bmp, nullptr);
    int next_index = 1;
    // At 8 bits a listed pixel takes the next free palette index, starting at 1, and its channels
    // are divided by 4. So 255 and 254 both become 63 and can't be told apart. At other depths the
    // colour is packed directly.
    auto colour = [&](int r, int g, int b) {
        if (depth != 8)
            return makecol_depth(depth, r, g, b);
        pal[next_index].r = static_cast<unsigned char>(r / 4);
        pal[next_index].g = static_cast<unsigned char>(g / 4);
        pal[next_index].b = static_cast<unsigned char>(b / 4);
        return next_index++;
    };
    clear_to_color(bmp, depth == 8 ? 0 : makecol_depth(depth, 255, 255, 255));
    for (const MapPixel& p : pixels)
        putpixel(bmp, p.x, p.y, colour(p.r, p.g, p.b));
    // An ASSERT leaves this helper but not the calling test, which carries on with whatever is at
    // the path.
    ASSERT_EQ(save_bitmap(path.c_str(), bmp, pal), 0);
    destroy_bitmap(bmp);
}

// The built-in board has the exit at row 1, column 1, the princess start at row 5, column 5, and
// is open elsewhere. Callers fill the map with walls beforehand, so a true result means the whole
// map was rewritten.
bool is_builtin_board()
{
    for (int i = 0; i < PUZGRID_CELLS; ++i) {
        const int want = i == TEST_cell(1, 1) ? PUZGRID_EXIT : i == TEST_cell(5, 5) ? PUZGRID_PRINCESS_START : PUZGRID_OPEN;
        if (puzgrid_walls[i] != want)
            return false;
    }
    return true;
}

// The smallest level that loads as itself: the start at row 4, column 3 and the exit at row 11,
// column 10. Without exactly one of each, the loader falls back to the built-in board.
const std::vector<MapPixel> plain_level = {{3, 4, 255, 0, 0}, {10, 11, 0, 255, 0}};

}  // namespace

// ---- difficulty -------------------------------------------------------------------------

TEST(PuzgridDifficulty, LevelsAndDefault)
{
    struct Case {
        int level, stored, index;
        bool reported;
    };
    const Case cases[] = {{4, 4, 0, false}, {5, 5, 1, false}, {6, 6, 2, false},
                          {3, 5, 1, true},  {7, 5, 1, true},  {0, 5, 1, true}, {-4, 5, 1, true}};
    for (const Case& c : cases) {
        // Starts from a valid level other than the default, so an invalid level must really store
        // 5 and not just leave the old value in place.
        puzgrid_difficulty = 6;
        testing::internal::CaptureStderr();
        puzgrid_set_difficulty_level(c.level);
        const std::string err = testing::internal::GetCapturedStderr();
        // The setter takes the number of colours, 4 to 6, while the getter returns an index from
        // 0, so level 6 reads back as 2. Anything else becomes 5, index 1.
        EXPECT_EQ(puzgrid_difficulty, c.stored) << "level " << c.level;
        EXPECT_EQ(puzgrid_get_difficulty_level(), c.index) << "level " << c.level;
        const std::string want = c.reported ? "\nsrc/puzgrid, puzgrid_set_difficulty_level(), line 153: "
                                               "Invalid difficulty level; setting to sensible default."
                                             : "";
        EXPECT_EQ(err, want) << "level " << c.level;
    }
}

// ---- level maps -------------------------------------------------------------------------

TEST(PuzgridMap, MissingFileGivesBuiltInBoardSilently)
{
    TEST_start_allegro_headless();
    // Filled with values the built-in board does not have, so leftovers would be seen. The gems
    // get a uniform 3 to show that loading doesn't touch them.
    puzgrid_walls.fill(PUZGRID_WALL);
    puzgrid_gems.fill(3);
    testing::internal::CaptureStderr();
    puzgrid_load_map("./lvl/no-such-level.pcx");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(is_builtin_board());
    // Only the map changes; the gems wait for the deal.
    for (int i = 0; i < PUZGRID_CELLS; ++i)
        ASSERT_EQ(puzgrid_gems[i], 3);
}

// Only exact black, red and green have a meaning; any other colour tried here decodes as open,
// even one step away, such as (254, 0, 0) or (0, 0, 1).
TEST(PuzgridMap, ExactColoursDecode)
{
    TEST_start_allegro_headless();
    // A paletted map keeps only 6 bits a channel, so near misses are checked at 24 bits only.
    struct Case {
        int r, g, b, code;
        bool near_miss;
    };
    const Case cases[] = {
        {0, 0, 0, PUZGRID_WALL, false},       {255, 0, 0, PUZGRID_PRINCESS_START, false},
        {0, 255, 0, PUZGRID_EXIT, false},     {0, 0, 255, PUZGRID_OPEN, false},
        {255, 255, 255, PUZGRID_OPEN, false}, {255, 255, 0, PUZGRID_OPEN, false},
        {254, 0, 0, PUZGRID_OPEN, true},      {0, 0, 1, PUZGRID_OPEN, true},
        {0, 254, 0, PUZGRID_OPEN, true},      {255, 0, 1, PUZGRID_OPEN, true},
        {1, 0, 0, PUZGRID_OPEN, true},
    };
    TestDir dir;
    const std::string path = dir.path + "/map.pcx";
    for (int depth : {8, 24}) {
        // Probe cells at the board's corners, where an off-by-one in x/y order shows.
        const int probes[][2] = {{0, 0}, {14, 0}, {0, 14}, {14, 14}, {7, 2}};
        for (const Case& c : cases)
            for (const auto& xy : probes) {
                // At 8 bits 254 / 4 and 255 / 4 are both 63, so (254, 0, 0) would be stored as
                // true red and decode as a start.
                if (depth == 8 && c.near_miss)
                    continue;
                const MapPixel probe = {xy[0], xy[1], c.r, c.g, c.b};
                // A probed start or exit stands in for the level's own: a map has one of each.
                std::vector<MapPixel> px;
                // A second start or exit would make the loader drop the map for the built-in
                // board, where the probed cells are open, and the probe would fail for the wrong
                // reason.
                if (c.code != PUZGRID_PRINCESS_START)
                    px.push_back(plain_level[0]);
                if (c.code != PUZGRID_EXIT)
                    px.push_back(plain_level[1]);
                px.push_back(probe);
                write_map(path, depth, px);
                puzgrid_load_map(path.c_str());
                const int code = puzgrid_walls[TEST_cell(probe.y, probe.x)];
                EXPECT_EQ(code, c.code) << "depth " << depth << " colour " << c.r << "," << c.g << ","
                                        << c.b << " at x " << probe.x << " y " << probe.y;
            }
    }
}

// The coordinates are chosen so that swapping x and y would give different cells: the black pixel
// at x 13, y 1 must become the wall at row 1, column 13. Counting the walls shows that it appears
// nowhere else.
TEST(PuzgridMap, PixelXIsColumnAndYIsRow)
{
    TEST_start_allegro_headless();
    TestDir dir;
    const std::string path = dir.path + "/map.pcx";
    write_map(path, 24, {{3, 4, 255, 0, 0}, {10, 11, 0, 255, 0}, {13, 1, 0, 0, 0}});
    puzgrid_load_map(path.c_str());
    int walls = 0;
    for (std::uint8_t m : puzgrid_walls)
        walls += m == PUZGRID_WALL;
    EXPECT_EQ(walls, 1);
    EXPECT_EQ(puzgrid_walls[TEST_cell(1, 13)], PUZGRID_WALL);
    EXPECT_EQ(puzgrid_walls[TEST_cell(4, 3)], PUZGRID_PRINCESS_START);
    EXPECT_EQ(puzgrid_walls[TEST_cell(11, 10)], PUZGRID_EXIT);
}

// A 3x3 image covers the top-left corner alone. The map is filled with walls first, so the open
// cells at (3, 3) and (14, 14) prove that the part outside the image is written too.
TEST(PuzgridMap, SmallImageLeavesTheRestOpen)
{
    TEST_start_allegro_headless();
    TestDir dir;
    const std::string path = dir.path + "/small.pcx";
    puzgrid_walls.fill(PUZGRID_WALL);
    write_map(path, 24, {{0, 0, 255, 0, 0}, {1, 0, 0, 255, 0}, {2, 2, 0, 0, 0}}, 3, 3);
    puzgrid_load_map(path.c_str());
    EXPECT_EQ(puzgrid_walls[TEST_cell(0, 0)], PUZGRID_PRINCESS_START);
    EXPECT_EQ(puzgrid_walls[TEST_cell(0, 1)], PUZGRID_EXIT);
    EXPECT_EQ(puzgrid_walls[TEST_cell(2, 2)], PUZGRID_WALL);
    EXPECT_EQ(puzgrid_walls[TEST_cell(3, 3)], PUZGRID_OPEN);
    EXPECT_EQ(puzgrid_walls[TEST_cell(14, 14)], PUZGRID_OPEN);
}

// Files that can't be decoded and maps without exactly one start and one exit end the same way:
// the built-in board and one report that names the path. This differs from a missing file, which
// gives that board silently.
TEST(PuzgridMap, UndecodableOrUnwinnableMapsFallBackWithReport)
{
    TEST_start_allegro_headless();
    TestDir dir;
    enum Kind { MAP, GARBAGE, CUT, FOLDER, FIFO };
    struct Case {
        const char* name;
        std::vector<MapPixel> pixels;
        Kind kind;
    };
    const Case cases[] = {
        {"garbage.pcx", {}, GARBAGE},
        {"cut.pcx", plain_level, CUT},
        {"folder.pcx", {}, FOLDER},
        {"fifo.pcx", {}, FIFO},   // a plain open would wait for a writer forever
        {"no-princess.pcx", {{10, 11, 0, 255, 0}}, MAP},
        {"no-exit.pcx", {{3, 4, 255, 0, 0}}, MAP},
        {"neither.pcx", {{6, 6, 0, 0, 0}}, MAP},
        // With two of either the win test would follow only one of them.
        {"two-princesses.pcx", {{3, 4, 255, 0, 0}, {0, 0, 255, 0, 0}, {10, 11, 0, 255, 0}}, MAP},
        {"two-exits.pcx", {{3, 4, 255, 0, 0}, {10, 11, 0, 255, 0}, {14, 14, 0, 255, 0}}, MAP},
    };
    for (const Case& c : cases) {
        const std::string path = dir.path + "/" + c.name;
        if (c.kind == GARBAGE)
            TEST_write_file(path, "this is not a picture");
        else if (c.kind == FOLDER)
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        else if (c.kind == FIFO)
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else
            write_map(path, 24, c.pixels);
        // A valid map is written first and then loses its last 10 bytes. A 24-bit PCX has no
        // palette at its end, so the cut falls into the pixel data.
        if (c.kind == CUT) {
            const std::string whole = TEST_read_file(path);
            TEST_write_file(path, whole.substr(0, whole.size() - 10));
        }
        puzgrid_walls.fill(PUZGRID_WALL);
        testing::internal::CaptureStderr();
        puzgrid_load_map(path.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(is_builtin_board()) << c.name;
        // Searching backwards from position 0 can match at the very start alone, so this is a
        // prefix test.
        EXPECT_EQ(err.rfind("\nsrc/puzgrid, puzgrid_load_map(), line ", 0), 0u) << c.name << ": " << err;
        EXPECT_NE(err.find(path), std::string::npos) << c.name;
        // A report begins with a line feed, so the search skips the first character; another line
        // feed would mean a second report.
        EXPECT_EQ(err.find('\n', 1), std::string::npos) << c.name << ": one report only: " << err;
        EXPECT_NE(err.back(), '\n') << "reports end without a line feed";
    }
}

// An odd colour does not reject the map. Its cells become open, the rest of the level is kept, and
// one report names the first odd cell in row order, here yellow at row 2, column 9, ahead of rows
// 6 and 14.
TEST(PuzgridMap, OddColoursAreReportedOnceByTheirFirstCellAndAreOpen)
{
    TEST_start_allegro_headless();
    TestDir dir;
    const std::string path = dir.path + "/odd.pcx";
    std::vector<MapPixel> px = plain_level;
    px.push_back({9, 2, 255, 255, 0});    // row 2, column 9: the first in row order
    px.push_back({1, 6, 0, 0, 255});
    px.push_back({14, 14, 254, 0, 0});
    write_map(path, 24, px);
    testing::internal::CaptureStderr();
    puzgrid_load_map(path.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "\nsrc/puzgrid, puzgrid_load_map(), line 572: level map colour (255, 255, 0) at row 2, "
                   "column 9 is none of the map's; such cells are open: " + path);
    // Tells a kept map from the fallback board, which would also have these three odd cells open.
    EXPECT_FALSE(is_builtin_board());
    EXPECT_EQ(puzgrid_walls[TEST_cell(2, 9)], PUZGRID_OPEN);
    EXPECT_EQ(puzgrid_walls[TEST_cell(6, 1)], PUZGRID_OPEN);
    EXPECT_EQ(puzgrid_walls[TEST_cell(14, 14)], PUZGRID_OPEN);
    EXPECT_EQ(puzgrid_walls[TEST_cell(4, 3)], PUZGRID_PRINCESS_START);

    // Odd colours in the two rows under the map are monster settings, not cells.
    px = plain_level;
    px.push_back({3, 15, 10, 20, 30});
    write_map(path, 24, px);
    testing::internal::CaptureStderr();
    puzgrid_load_map(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// puzgrid_read_map decodes from memory and only counts what it finds. It returns true for a map
// with two exits, which puzgrid_load_map would replace by the built-in board.
TEST(PuzgridMap, ReadingBytesNeedsNoFileAndCountsStartsAndExits)
{
    TEST_start_allegro_headless();
    TestDir dir;
    const std::string path = dir.path + "/map.pcx";
    // Even at 8 bits (9, 9, 9) is not black: 9 / 4 = 2 in the palette, so the cell counts as odd
    // and not as a wall.
    write_map(path, 8, {{3, 4, 255, 0, 0}, {10, 11, 0, 255, 0}, {14, 0, 0, 255, 0}, {2, 2, 9, 9, 9}});
    const std::string bytes = TEST_read_file(path);
    PuzgridMap map;
    ASSERT_TRUE(puzgrid_read_map(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                 DATAFILE_PCX, &map));
    EXPECT_EQ(map.starts, 1);
    EXPECT_EQ(map.exits, 2);
    EXPECT_EQ(map.odd_cell, TEST_cell(2, 2));
    EXPECT_EQ(map.walls[TEST_cell(0, 14)], PUZGRID_EXIT);
    EXPECT_FALSE(map.clears_max_monsters);
    // An 8-bit PCX keeps its palette at the end of the file, so half the bytes can't hold a
    // complete image and the call must return false.
    EXPECT_FALSE(puzgrid_read_map(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size() / 2,
                                  DATAFILE_PCX, &map));
}

// A pixel that isn't white in row 15 sets the monster maximum to 0, and one in row 16 sets the
// turns between monsters to 0. White rows leave the values as they were; in none of these cases
// does the map raise them. Even (250, 255, 255) counts as not white.
TEST(PuzgridMap, MonsterRowsOnlyEverClearTheSettings)
{
    TEST_start_allegro_headless();
    TestDir dir;
    const std::string path = dir.path + "/monsters.pcx";
    struct Case {
        std::vector<MapPixel> extra;
        int max_before, turns_before, max_after, turns_after;
    };
    const Case cases[] = {
        {{}, 7, 9, 7, 9},                                  // white rows leave both alone
        {{{14, 15, 250, 255, 255}}, 7, 9, 0, 9},           // row 15, last column
        {{{0, 16, 0, 0, 0}}, 7, 9, 7, 0},                  // row 16, first column
        {{{5, 15, 1, 2, 3}, {5, 16, 255, 0, 0}}, 7, 9, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<MapPixel> px = plain_level;
        px.insert(px.end(), c.extra.begin(), c.extra.end());
        write_map(path, 24, px);
        puzgrid_max_monsters = c.max_before;
        puzgrid_turns_between_monsters = c.turns_before;
        puzgrid_load_map(path.c_str());
        EXPECT_EQ(puzgrid_max_monsters, c.max_after);
        EXPECT_EQ(puzgrid_turns_between_monsters, c.turns_after);
        // The rows under the map never reach the board.
        EXPECT_EQ(puzgrid_walls[TEST_cell(4, 3)], PUZGRID_PRINCESS_START);
        EXPECT_EQ(puzgrid_walls[TEST_cell(11, 10)], PUZGRID_EXIT);
    }
    // Other tests share these two settings, so they go back to 0.
    puzgrid_max_monsters = puzgrid_turns_between_monsters = 0;
}

// Checks whichever of the files 01.pcx to 10.pcx are present; with none of them it passes without
// checking a level. The built-in board has one start and one exit as well, so it is the empty
// error output that shows the level itself was used.
TEST(PuzgridMap, ShippedLevelsHaveOneStartAndOneExit)
{
    TEST_start_allegro_headless();
    char path[64];
    for (int level = 1; level <= 10; ++level) {
        std::snprintf(path, sizeof path, "./lvl/%02d.pcx", level);
        if (!exists(path))
            continue;   // the level files come from the asset tool
        testing::internal::CaptureStderr();
        puzgrid_load_map(path);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << path;
        int starts = 0, exits = 0;
        for (std::uint8_t m : puzgrid_walls) {
            starts += m == PUZGRID_PRINCESS_START;
            exits += m == PUZGRID_EXIT;
        }
        EXPECT_EQ(starts, 1) << path;
        EXPECT_EQ(exits, 1) << path;
    }
}

// ---- the deal ---------------------------------------------------------------------------

TEST(PuzgridDeal, NoTwoEqualNeighboursInARowAndColoursInRange)
{
    TEST_start_allegro_headless();
    // Runs 60 seeds for each of the three colour counts, 180 boards in all. Loading the missing
    // file resets the map to the built-in board without a report, and two corner walls are added
    // because walls receive colours too.
    for (int n = 4; n <= 6; ++n)
        for (int seed = 1; seed <= 60; ++seed) {
            std::srand(static_cast<unsigned>(seed));
            puzgrid_load_map("./lvl/missing.pcx");
            puzgrid_walls[TEST_cell(0, 0)] = PUZGRID_WALL;
            puzgrid_walls[TEST_cell(14, 14)] = PUZGRID_WALL;
            puzgrid_difficulty = n;
            puzgrid_randomize_puzzle();
            for (int r = 0; r < PUZGRID_SIZE; ++r)
                for (int c = 0; c < PUZGRID_SIZE; ++c) {
                    const int g = puzgrid_gems[TEST_cell(r, c)];
                    if (r == 5 && c == 5) {
                        ASSERT_EQ(g, PUZGRID_PRINCESS);
                        continue;
                    }
                    ASSERT_LT(g, n) << "n " << n << " seed " << seed << " cell " << r << "," << c;
                    // Only left neighbours are compared, since the deal allows equal gems above
                    // one another. Cell (5, 6) is skipped because its left neighbour holds the
                    // princess and not a colour.
                    if (c >= 1 && !(r == 5 && c == 6)) {
                        ASSERT_NE(g, puzgrid_gems[TEST_cell(r, c - 1)])
                            << "n " << n << " seed " << seed << " cell " << r << "," << c;
                    }
                }
        }
    puzgrid_difficulty = 4;
}

// The script fixes both the order of the draws and the raise rule: a gem equal to its left
// neighbour moves to the next colour, modulo the number of colours. In rows 0 and 1 one draw for
// each row is taken per column, so the list alternates between the rows.
TEST(PuzgridDeal, DrawOrderAndRaiseWrap)
{
    // Four colours, every draw scripted: rows 0 and 1 column by column, then row by row.
    puzgrid_walls.fill(PUZGRID_OPEN);
    puzgrid_difficulty = 4;
    TEST_rand_script.clear();
    // Column 0: (0,0)=3, (1,0)=1. Column 1: (0,1)=3 equals its left, raised and wrapped to 0;
    // (1,1)=2. Columns 2..14 of rows 0 and 1: 1,3 / 2,1 alternating keeps them apart.
    std::vector<int> draws = {3, 1, 3, 2};
    for (int c = 2; c < PUZGRID_SIZE; ++c) {
        draws.push_back(c % 2 ? 1 : 2);
        draws.push_back(c % 2 ? 3 : 1);
    }
    // Row 2: (2,0)=3 is new; (2,1)=2 equals (1,1) but not (0,1): kept; then 2 from the
    // queue equals (2,1): raised to 3; and so on.
    draws.push_back(3);
    draws.push_back(2);
    draws.push_back(2);
    // 30 draws for rows 0 and 1, 3 for the start of row 2 and 192 zeros here add up to 225, one
    // for each cell. An empty script after the deal confirms that count.
    for (int i = 3 + 2 * PUZGRID_SIZE; i < PUZGRID_CELLS; ++i)
        draws.push_back(0);
    for (int v : draws)
        TEST_rand_script.push_back(v + 4 * 1000);   // large values: the deal must take them modulo n
    puzgrid_randomize_puzzle();
    EXPECT_TRUE(TEST_rand_script.empty()) << "the deal draws exactly one number per cell";
    EXPECT_EQ(puzgrid_gems[TEST_cell(0, 0)], 3);
    EXPECT_EQ(puzgrid_gems[TEST_cell(1, 0)], 1);
    EXPECT_EQ(puzgrid_gems[TEST_cell(0, 1)], 0) << "colour 3 raised wraps to 0";
    EXPECT_EQ(puzgrid_gems[TEST_cell(1, 1)], 2);
    EXPECT_EQ(puzgrid_gems[TEST_cell(0, 2)], 2);
    EXPECT_EQ(puzgrid_gems[TEST_cell(1, 2)], 1);
    EXPECT_EQ(puzgrid_gems[TEST_cell(2, 0)], 3);
    EXPECT_EQ(puzgrid_gems[TEST_cell(2, 1)], 2);
    EXPECT_EQ(puzgrid_gems[TEST_cell(2, 2)], 3) << "raised past its left neighbour";
    TEST_rand_script.clear();
}

// The third row is the first with two cells above it, so both raises can be tried there. The test
// builds the whole script up to cell (2, 5) so that the neighbours hold the wanted colours, and
// asserts them before it looks at the result.
TEST(PuzgridDeal, VerticalRaiseThenHorizontalRaise)
{
    // Cell (2, 5) with the two cells above it, its left neighbour and its own draw given: it is
    // raised once when it equals both cells above, and again when it then equals its left.
    struct Case {
        int above2, above1, left, drawn, want;
    };
    const Case cases[] = {
        {2, 2, 0, 2, 3},   // vertical raise only
        {2, 2, 3, 2, 0},   // raised to 3, equals the left, raised again and wrapped to 0
        {1, 1, 2, 1, 3},   // raised to 2 = left, raised again to 3
        {2, 1, 0, 2, 2},   // only one cell above matches: kept
        {0, 0, 1, 1, 2},   // differs from the column, equals the left: raised once
        {3, 3, 1, 0, 0},   // differs from all: kept
    };
    puzgrid_walls.fill(PUZGRID_OPEN);
    puzgrid_difficulty = 4;
    for (const Case& c : cases) {
        TEST_rand_script.clear();
        // Rows 0 and 1 step through the colours so no neighbours there are equal.
        std::array<int, PUZGRID_SIZE> row0{}, row1{};
        for (int col = 0; col < PUZGRID_SIZE; ++col) {
            // Column 5 gets the wanted colour, and neighbours differ by 1 in row 0 and by 2 in row
            // 1, so nothing is raised. The 40 is a multiple of 4 that keeps the sum from going
            // negative, where % would give a negative colour. With above2 = 2, row 0 starts 1, 2,
            // 3, 0, 1, 2.
            row0[col] = (c.above2 + col - 5 + 40) % 4;
            row1[col] = (c.above1 + 2 * (col - 5) + 40) % 4;
            TEST_rand_script.push_back(row0[col]);
            TEST_rand_script.push_back(row1[col]);
        }
        // Row 2, columns 0 to 4: draws that no rule changes, ending in the wanted left colour.
        int prev = -1;
        for (int col = 0; col < 5; ++col) {
            int d = col == 4 ? c.left : 0;
            // Steps past the colour in row 0, which rules out the vertical raise, past the
            // previous draw, and in column 3 past the wanted left colour, so that column 4 is not
            // raised. At most three of the four colours are excluded, so d stays below 4. The
            // first case gives 0, 1, 0, 1, 0.
            while (col < 4 && (d == row0[col] || d == prev || (col == 3 && d == c.left)))
                ++d;
            TEST_rand_script.push_back(d);
            prev = d;
        }
        TEST_rand_script.push_back(c.drawn);
        puzgrid_randomize_puzzle();
        // The deal takes the remaining cells' draws after the script has run out. They lie behind
        // (2, 5) in the order and can't change it.
        TEST_rand_script.clear();
        ASSERT_EQ(puzgrid_gems[TEST_cell(0, 5)], c.above2);
        ASSERT_EQ(puzgrid_gems[TEST_cell(1, 5)], c.above1);
        ASSERT_EQ(puzgrid_gems[TEST_cell(2, 4)], c.left);
        EXPECT_EQ(puzgrid_gems[TEST_cell(2, 5)], c.want)
            << "above " << c.above2 << "," << c.above1 << " left " << c.left << " drawn " << c.drawn;
    }
}

// The deal puts a princess on both start cells, although a loaded map may have one alone. Walls
// and the exit get an ordinary colour below 5, which stays hidden under the map code.
TEST(PuzgridDeal, PrincessOnEveryStartCellAndWallsHoldColours)
{
    puzgrid_walls.fill(PUZGRID_OPEN);
    puzgrid_walls[TEST_cell(0, 0)] = PUZGRID_WALL;
    puzgrid_walls[TEST_cell(7, 7)] = PUZGRID_WALL;
    puzgrid_walls[TEST_cell(14, 14)] = PUZGRID_EXIT;
    puzgrid_walls[TEST_cell(3, 4)] = PUZGRID_PRINCESS_START;
    puzgrid_walls[TEST_cell(9, 2)] = PUZGRID_PRINCESS_START;
    // Values the deal must not change: a caller that wants a still board has to clear the slides,
    // the marks and the clock itself.
    puzgrid_animations.fill(PUZGRID_SLIDE_DOWN);
    puzgrid_remove.fill(1);
    puzgrid_animation_clock = -7;
    puzgrid_difficulty = 5;
    puzgrid_randomize_puzzle();
    EXPECT_EQ(puzgrid_gems[TEST_cell(3, 4)], PUZGRID_PRINCESS);
    EXPECT_EQ(puzgrid_gems[TEST_cell(9, 2)], PUZGRID_PRINCESS);
    EXPECT_LT(puzgrid_gems[TEST_cell(0, 0)], 5);
    EXPECT_LT(puzgrid_gems[TEST_cell(7, 7)], 5);
    EXPECT_LT(puzgrid_gems[TEST_cell(14, 14)], 5);
    // The deal leaves slides, marks and the clock alone.
    EXPECT_EQ(puzgrid_animations[TEST_cell(6, 6)], PUZGRID_SLIDE_DOWN);
    EXPECT_EQ(puzgrid_remove[TEST_cell(6, 6)], 1);
    EXPECT_EQ(puzgrid_animation_clock, -7);
    // Later tests share these globals, so the slide, the marks, the clock and the difficulty go
    // back to their resting values.
    puzgrid_animations.fill(0);
    puzgrid_remove.fill(0);
    puzgrid_animation_clock = 0;
    puzgrid_difficulty = 4;
}

// ---- the win test -----------------------------------------------------------------------

TEST(PuzgridWin, OnlyOrthogonalNeighboursWin)
{
    struct Case {
        int pr, pc, er, ec, result;
    };
    // The win test returns -1 for a win and 0 otherwise. The princess must share a side with the
    // exit: diagonals and a distance of two don't count. Cells (0, 14) and (1, 0) follow each
    // other in the array but lie at opposite edges of the board, so index distance alone is not
    // enough.
    const Case cases[] = {
        {7, 7, 7, 8, -1}, {7, 7, 7, 6, -1}, {7, 7, 6, 7, -1}, {7, 7, 8, 7, -1},
        {7, 7, 8, 8, 0},  {7, 7, 6, 6, 0},  {7, 7, 6, 8, 0},  {7, 7, 8, 6, 0},
        {7, 7, 7, 9, 0},  {7, 7, 9, 7, 0},  {0, 0, 14, 14, 0},
        // Neighbouring elements of the array that are not neighbouring cells.
        {0, 14, 1, 0, 0}, {1, 0, 0, 14, 0},
        {0, 0, 0, 1, -1}, {14, 14, 13, 14, -1}, {14, 13, 14, 14, -1},
    };
    for (const Case& c : cases) {
        puzgrid_walls.fill(PUZGRID_OPEN);
        puzgrid_gems.fill(0);
        puzgrid_walls[TEST_cell(c.er, c.ec)] = PUZGRID_EXIT;
        puzgrid_gems[TEST_cell(c.pr, c.pc)] = PUZGRID_PRINCESS;
        EXPECT_EQ(puzgrid_check_player_at_exit(), c.result)
            << "princess " << c.pr << "," << c.pc << " exit " << c.er << "," << c.ec;
    }
}

// The princess found last in array order decides. With one at (7, 7) beside the exit and one at
// (12, 2), the later one is too far away and the result is 0; with the other at (2, 2), the one
// beside the exit comes last and wins.
TEST(PuzgridWin, TwoPrincessesFollowTheLaterOneAndAMissingOneNeverWins)
{
    puzgrid_walls.fill(PUZGRID_OPEN);
    puzgrid_gems.fill(1);
    puzgrid_walls[TEST_cell(7, 8)] = PUZGRID_EXIT;
    puzgrid_gems[TEST_cell(7, 7)] = PUZGRID_PRINCESS;
    puzgrid_gems[TEST_cell(12, 2)] = PUZGRID_PRINCESS;
    EXPECT_EQ(puzgrid_check_player_at_exit(), 0);
    puzgrid_gems[TEST_cell(12, 2)] = 1;
    puzgrid_gems[TEST_cell(2, 2)] = PUZGRID_PRINCESS;
    EXPECT_EQ(puzgrid_check_player_at_exit(), -1);
    puzgrid_gems.fill(1);
    EXPECT_EQ(puzgrid_check_player_at_exit(), 0) << "no princess on the board";
    puzgrid_gems[TEST_cell(0, 0)] = PUZGRID_PRINCESS;
    puzgrid_walls.fill(PUZGRID_OPEN);
    EXPECT_EQ(puzgrid_check_player_at_exit(), 0) << "no exit on the board";
}

// The princess starts at (5, 5), away from the exit at (1, 1), so a fresh deal is not yet won.
// Swapping her with the gem at (1, 2), right beside the exit, must win.
TEST(PuzgridWin, BuiltInBoardCanBeWon)
{
    TEST_start_allegro_headless();
    puzgrid_load_map("./lvl/none.pcx");
    puzgrid_randomize_puzzle();
    EXPECT_EQ(puzgrid_check_player_at_exit(), 0);
    std::swap(puzgrid_gems[TEST_cell(5, 5)], puzgrid_gems[TEST_cell(1, 2)]);
    EXPECT_EQ(puzgrid_check_player_at_exit(), -1);
}
