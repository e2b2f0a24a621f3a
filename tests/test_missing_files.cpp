// The modules that report a missing picture of their own, before the loader does, ask the
// data-file gate what "missing" means, so their report and the loader's always agree about
// a path: nothing there is missing (both say so); a folder where the file should be is not
// missing but unreadable (only the loader speaks, and says that).
#include <gtest/gtest.h>

#include "announcements.h"
#include "backgrounds.h"
#include "common.h"
#include "entity_gfx.h"
#include "mouse_effects.h"
#include "screenwipe.h"
#include "testgl.h"
#include "testkit.h"

#include <filesystem>
#include <string>

namespace {

struct ReportingLoader {
    const char* name;
    void (*load)();
    void (*unload)();
    const char* path;         // one picture the module checks itself
    const char* own_report;   // the module's own words for it, before the path
};

const ReportingLoader reporting_loaders[] = {
    {"galaxy", BKGRND_load, BKGRND_unload, "./gfx/background/bgscroll3.tga", "missing asset: "},
    {"wipe mask", SCRNWIPE_load, SCRNWIPE_unload, "./gfx/transition/wipe_in.pcx", "missing asset: "},
    {"cursor", MEFX_load, MEFX_unload, "./gfx/mouse/cursor.tga", "Missing asset: "},
    {"time lost", ANCMT_load_time_lost, ANCMT_unload_time_lost, "./gfx/announcement/minus_one.pcx",
     "missing image: "},
};

// How often `needle` occurs in `text`.
int count_of(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(MissingFiles, ModulesAndTheLoaderAgreeOnWhatIsMissing)
{
    TESTGL_setup();
    for (const ReportingLoader& l : reporting_loaders) {
        SCOPED_TRACE(l.name);
        const std::string path = l.path;

        // Nothing there: the module's report, then the loader's.
        TestDir empty;
        std::string err;
        ASSERT_NO_FATAL_FAILURE(TEST_capture_stderr_in(empty.path, l.load, &err));
        l.unload();
        EXPECT_EQ(count_of(err, ": " + path), 2) << err;
        EXPECT_NE(err.find(l.own_report + path), std::string::npos) << err;
        EXPECT_NE(err.find("missing image: " + path), std::string::npos) << err;

        // A folder in the file's place: unreadable, said once, by the loader alone.
        TestDir odd;
        std::filesystem::create_directories(odd.path + "/" + path);
        ASSERT_NO_FATAL_FAILURE(TEST_capture_stderr_in(odd.path, l.load, &err));
        l.unload();
        EXPECT_EQ(count_of(err, ": " + path), 1) << err;
        EXPECT_EQ(count_of(err, "unreadable image: " + path), 1) << err;
    }
}

// The character sets skip a missing frame and number on past it; a folder in a frame's place
// is not a gap but a damaged frame: reported, and drawn as the loader's placeholder.
TEST(MissingFiles, CharacterFramesSkipOnlyWhatIsMissing)
{
    TESTGL_setup();
    TestDir dir;
    std::filesystem::create_directories(dir.path + "/idle/00.tga");
    ENTGFX_set set{};
    std::string err;
    ASSERT_NO_FATAL_FAILURE(TEST_capture_stderr_in(
        dir.path, [&set] { ENTGFX_load(".", &set); }, &err));
    EXPECT_EQ(set.num_frames[ENTGFX_IDLE], 1);
    EXPECT_NE(set.frames[ENTGFX_IDLE][0], 0u);
    EXPECT_EQ(count_of(err, "unreadable image: ./idle/00.tga"), 1) << err;
    EXPECT_EQ(count_of(err, "missing image"), 0) << err;
    ENTGFX_unload(&set);
}
