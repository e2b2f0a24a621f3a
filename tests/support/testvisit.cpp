/*
 * Drives the game's main loop from a test inside a scratch run folder. Each pass hands MAIN_pass
 * the test's table and a callback that raises the logic flag; table rows that draw through
 * TESTVISIT_draw_row obey the thinning flag, which the run functions raise and then clear. The
 * table pointer starts null, so a test sets it before the first pass.
 */
#include "testvisit.h"

#include <allegro.h>

#include <cstdint>
#include <cstdlib>

#include "common.h"
#include "gameclock.h"
#include "gameplay.h"
#include "puzgrid.h"
#include "testkit.h"

namespace fs = std::filesystem;

const MAIN_screen* testvisit_table = nullptr;
bool testvisit_thin_drawing = false;

namespace {

int testvisit_frames_skipped = 0;

void testvisit_heartbeat_now()
{
    common_time_for_logic = 1;
}

} // namespace

void TESTVISIT_write_prepared_level(const std::string& path)
{
    BITMAP* bmp = create_bitmap_ex(24, 15, 17);
    clear_to_color(bmp, makecol24(255, 255, 255));
    // Columns are x and rows are y, so the cell {3, 4} becomes the pixel at x 4, y 3.
    for (const TestCell& w : TESTVISIT_WALLS)
        putpixel(bmp, w.c, w.r, makecol24(0, 0, 0));
    putpixel(bmp, TESTVISIT_EXIT.c, TESTVISIT_EXIT.r, makecol24(0, 255, 0));
    putpixel(bmp, TESTVISIT_PRINCESS_START.c, TESTVISIT_PRINCESS_START.r, makecol24(255, 0, 0));
    save_pcx(path.c_str(), bmp, nullptr);
    destroy_bitmap(bmp);
}

void TESTVISIT_draw_row(int row)
{
    const bool board_moved = common_curr_state == COMMON_STATE_GAMEPLAY &&
                             gameplay_puzzle_slide_val != PUZGRID_BORDER_HPOS;
    // The counter moves only while thinning is on and the board is at rest. It is shared by all
    // rows and never reset, so a new run continues the old count: calls 1 to 9 are skipped and
    // call 10 draws.
    if (testvisit_thin_drawing && !board_moved && ++testvisit_frames_skipped % 10 != 0)
        return;
    main_screen_table[row].draw();
}

bool TESTVISIT_pass()
{
    return MAIN_pass(testvisit_table, testvisit_heartbeat_now);
}

void TESTVISIT_run(int n)
{
    testvisit_thin_drawing = true;
    for (int i = 0; i < n; ++i)
        TESTVISIT_pass();
    testvisit_thin_drawing = false;
}

int TESTVISIT_run_until(const std::function<bool()>& done, int limit)
{
    testvisit_thin_drawing = true;
    int result = -1;
    for (int n = 1; n <= limit; ++n) {
        const bool going = TESTVISIT_pass();
        if (done() || !going) {
            // The condition is checked after a pass, so one that already holds still returns 1. It
            // is evaluated again here and must give the same answer twice.
            result = done() ? n : -1;
            break;
        }
    }
    testvisit_thin_drawing = false;
    return result;
}

void TESTVISIT_lay_fixture_gems()
{
    // Neighbours differ by 1 along a row and by 3 down a column: row 0 starts 0 1 2, row 1 starts
    // 3 4 5.
    for (int r = 0; r < PUZGRID_SIZE; ++r)
        for (int c = 0; c < PUZGRID_SIZE; ++c)
            if (puzgrid_gems[TEST_cell(r, c)] != PUZGRID_PRINCESS)
                puzgrid_gems[TEST_cell(r, c)] = static_cast<std::uint8_t>((3 * r + c) % 6);
}

int TESTVISIT_clock_budget()
{
    return GMCLK_get_time_remaining() + GMCLK_get_total_time_elapsed();
}

TestScratchRun::TestScratchRun(bool with_other_levels)
{
    const char* env = std::getenv("PLUMQUIST_RUN_DIR");
    const fs::path real = env ? fs::path(env) : fs::current_path();
    old_cwd = fs::current_path();
    for (const char* sub : {"gfx", "snd", "bgm"})
        if (fs::exists(real / sub))
            fs::create_directory_symlink(fs::absolute(real / sub), fs::path(dir.path) / sub);
    fs::create_directory(fs::path(dir.path) / "lvl");
    if (with_other_levels && fs::exists(real / "lvl"))
        for (const auto& f : fs::directory_iterator(real / "lvl"))
            fs::copy_file(f.path(), fs::path(dir.path) / "lvl" / f.path().filename());
    // Written after the copying, because copy_file fails on an existing target and this must
    // replace any copied 01.pcx.
    TESTVISIT_write_prepared_level(dir.path + "/lvl/01.pcx");
    fs::current_path(dir.path);
}

TestScratchRun::~TestScratchRun()
{
    // Runs before the dir member's destructor, so the process has left the folder when it is
    // removed.
    fs::current_path(old_cwd);
}
