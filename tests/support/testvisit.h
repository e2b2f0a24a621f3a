// Test support: the real screens visited pass by pass through the main loop's own pass, with
// the heartbeat always due, and the prepared level those visits play. Long waits draw one
// frame in ten (testvisit_thin_drawing): a frame costs a software renderer far more than a
// tick, and nothing is checked on those frames.
#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "main.h"
#include "testgl.h"

// The prepared level: two walls, the exit at (8, 9), the princess starting at (8, 6).
struct TestCell {
    int r, c;
};
constexpr TestCell TESTVISIT_WALLS[] = {{3, 3}, {3, 4}};
constexpr TestCell TESTVISIT_EXIT = {8, 9};
constexpr TestCell TESTVISIT_PRINCESS_START = {8, 6};

// The prepared level as a level map file at `path`.
void TESTVISIT_write_prepared_level(const std::string& path);

// The table the passes run: the test's own, often with stand-ins for some rows.
extern const MAIN_screen* testvisit_table;
// While true, TESTVISIT_thinned_draw draws one pass in ten.
extern bool testvisit_thin_drawing;

// The real draw of main_screen_table's row, skipped on nine passes in ten while thin drawing
// is on; the board's placement (which the reticle reads) is written by its drawing, so a
// board that moved since its last drawn frame is always drawn.
void TESTVISIT_draw_row(int row);
template <int Row>
void TESTVISIT_thinned_draw()
{
    TESTVISIT_draw_row(Row);
}

bool TESTVISIT_pass();        // one pass of the main loop; false once the game ends
void TESTVISIT_run(int n);    // n passes, thinly drawn
// Passes, thinly drawn, until `done` holds: how many, or -1 if it never held (or the game
// ended) within `limit`.
int TESTVISIT_run_until(const std::function<bool()>& done, int limit);

// Six colours laid so that no line or square exists, nor appears after one turn; the
// princess stays where the deal put her.
void TESTVISIT_lay_fixture_gems();
// Everything ever added to the clock: costs and rewards change it, the running clock does not.
int TESTVISIT_clock_budget();

// A scratch copy of the run folder (pictures, sounds and music linked; the other levels
// copied when asked) whose level 1 is the prepared map; the test runs inside it and returns
// to where it was.
struct TestScratchRun {
    explicit TestScratchRun(bool with_other_levels);
    ~TestScratchRun();
    TestScratchRun(const TestScratchRun&) = delete;
    TestScratchRun& operator=(const TestScratchRun&) = delete;
    TestDir dir;
    std::filesystem::path old_cwd;
};
