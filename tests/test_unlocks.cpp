// The progress save file: defaults, reading, the atomic write and its failures.
// WRAP: fwrite fclose
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common.h"
#include "testgl.h"
#include "unlocks.h"

namespace {
// Fault injection for the write path: a short write, or a close that fails.
bool fail_fwrite = false;
bool fail_fclose = false;
} // namespace

extern "C" size_t __real_fwrite(const void* p, size_t size, size_t n, FILE* f);
extern "C" int __real_fclose(FILE* f);
extern "C" size_t __wrap_fwrite(const void* p, size_t size, size_t n, FILE* f)
{
    if (fail_fwrite && n * size > 1)
        return __real_fwrite(p, 1, 1, f) / size;   // one byte, then the disk is full
    return __real_fwrite(p, size, n, f);
}
extern "C" int __wrap_fclose(FILE* f)
{
    const int r = __real_fclose(f);
    return fail_fclose ? EOF : r;
}

namespace {

class Unlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        unlockables = {0, 0, 0};
        fail_fwrite = fail_fclose = false;
    }
    void TearDown() override { fail_fwrite = fail_fclose = false; }
    std::string save_path() const { return home.dir.path + "/.plumquist_unlocked"; }
    std::string load_reporting(int* reports)
    {
        testing::internal::CaptureStderr();
        UNLOCKED_load();
        const std::string err = testing::internal::GetCapturedStderr();
        *reports = 0;
        for (size_t at = err.find("encountered a problem reading savegame."); at != std::string::npos;
             at = err.find("encountered a problem reading savegame.", at + 1))
            ++*reports;
        return err;
    }
    TestHome home;
};

std::string bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int v : b)
        s.push_back(static_cast<char>(v));
    return s;
}

} // namespace

TEST_F(Unlocks, NoFileGivesLevelOneEverywhereAndOneReport)
{
    int reports = 0;
    const std::string err = load_reporting(&reports);
    EXPECT_EQ(reports, 1);
    EXPECT_NE(err.find("\nsrc/unlocks, UNLOCKED_load(), line "), std::string::npos);
    EXPECT_EQ(unlockables, (std::array<std::uint8_t, 3>{1, 1, 1}));
    UNLOCKED_save();
    EXPECT_EQ(TEST_read_file(save_path()), bytes({1, 1, 1}));
}

TEST_F(Unlocks, ReadsTheStoredBytes)
{
    struct Case { std::string file; std::array<std::uint8_t, 3> want; int reports, zero_reports; } cases[] = {
        {bytes({3, 1, 10}), {3, 1, 10}, 0, 0},
        {bytes({0, 2, 1}), {1, 2, 1}, 0, 1},         // a damaged 0 never locks level 1
        {bytes({0, 0, 0}), {1, 1, 1}, 0, 3},
        {bytes({11, 12, 255}), {11, 12, 255}, 0, 0}, // past the last level: kept (11 = all won)
        {bytes({4, 5, 6, 7, 8}), {4, 5, 6}, 0, 0},   // only the first three count
        {bytes({7}), {7, 1, 1}, 1, 0},               // short: the rest keep their values
        {bytes({0}), {1, 1, 1}, 1, 1},
        {"", {1, 1, 1}, 1, 0},
    };
    for (const auto& c : cases) {
        unlockables = {0, 0, 0};
        TEST_write_file(save_path(), c.file);
        int reports = 0;
        const std::string err = load_reporting(&reports);
        EXPECT_EQ(unlockables, c.want) << c.file.size() << " bytes";
        EXPECT_EQ(reports, c.reports) << c.file.size() << " bytes";
        const std::string zero = "\nsrc/unlocks, UNLOCKED_load(), line 60: savegame entry ";
        int zero_reports = 0;
        for (size_t at = err.find(zero); at != std::string::npos; at = err.find(zero, at + 1))
            ++zero_reports;
        EXPECT_EQ(zero_reports, c.zero_reports) << err;
    }
}

TEST_F(Unlocks, SomethingOtherThanAFileAtTheSavePathKeepsTheDefaultsAndIsReplacedBySaving)
{
    struct Case { const char* what; bool replaceable; } cases[] = {
        {"a FIFO", true},     // a plain open would wait for a writer forever
        {"a device", true},
        {"a folder", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(save_path());
        const std::string what = c.what;
        if (what == "a FIFO")
            ASSERT_EQ(mkfifo(save_path().c_str(), 0600), 0);
        else if (what == "a device")
            std::filesystem::create_symlink("/dev/zero", save_path());
        else
            std::filesystem::create_directory(save_path());
        unlockables = {0, 0, 0};
        int reports = 0;
        load_reporting(&reports);
        EXPECT_EQ(reports, 1);
        EXPECT_EQ(unlockables, (std::array<std::uint8_t, 3>{1, 1, 1}));

        unlockables = {2, 3, 4};
        testing::internal::CaptureStderr();
        UNLOCKED_save();
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.replaceable) {
            EXPECT_EQ(err, "");
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(save_path())));
            EXPECT_EQ(TEST_read_file(save_path()), bytes({2, 3, 4}));
        } else {
            EXPECT_NE(err.find("encountered a problem writing savegame."), std::string::npos);
            EXPECT_TRUE(std::filesystem::is_directory(save_path()));
        }
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(save_path() + ".tmp")));
    }
    std::filesystem::remove_all(save_path());
}

TEST_F(Unlocks, TemporaryFileLeftByAKilledSaveIsReplaced)
{
    struct Case { const char* what; } cases[] = {{"a cut file"}, {"a longer file"}, {"a FIFO"}, {"a link"}};
    const std::string tmp = save_path() + ".tmp";
    const std::string target = home.dir.path + "/elsewhere";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TEST_write_file(save_path(), bytes({2, 2, 2}));
        TEST_write_file(target, "untouched");
        std::filesystem::remove(tmp);
        const std::string what = c.what;
        if (what == "a cut file")
            TEST_write_file(tmp, bytes({9}));
        else if (what == "a longer file")
            TEST_write_file(tmp, std::string(100, 'x'));
        else if (what == "a FIFO")
            ASSERT_EQ(mkfifo(tmp.c_str(), 0600), 0);
        else
            std::filesystem::create_symlink(target, tmp);
        unlockables = {5, 6, 7};
        testing::internal::CaptureStderr();
        UNLOCKED_save();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(TEST_read_file(save_path()), bytes({5, 6, 7}));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp)));
        EXPECT_EQ(TEST_read_file(target), "untouched");
    }
}

TEST_F(Unlocks, SaveCutsALongerFileBackToThreeBytes)
{
    TEST_write_file(save_path(), bytes({4, 5, 6, 7, 8}));
    int reports = 0;
    load_reporting(&reports);
    unlockables[1] = 9;
    UNLOCKED_save();
    EXPECT_EQ(TEST_read_file(save_path()), bytes({4, 9, 6}));
    EXPECT_FALSE(std::filesystem::exists(save_path() + ".tmp"));
}

TEST_F(Unlocks, FailedWritesKeepTheOldFileAndLeaveNoTemporary)
{
    struct Case { const char* what; bool short_write, bad_close, tmp_is_dir; } cases[] = {
        {"write fails part-way", true, false, false},
        {"close fails", false, true, false},
        {"temporary file cannot be created", false, false, true},
    };
    for (const auto& c : cases) {
        TEST_write_file(save_path(), bytes({2, 3, 4}));
        if (c.tmp_is_dir)
            std::filesystem::create_directory(save_path() + ".tmp");
        unlockables = {9, 9, 9};
        fail_fwrite = c.short_write;
        fail_fclose = c.bad_close;
        testing::internal::CaptureStderr();
        UNLOCKED_save();
        const std::string err = testing::internal::GetCapturedStderr();
        fail_fwrite = fail_fclose = false;
        EXPECT_NE(err.find("\nsrc/unlocks, UNLOCKED_save(), line "), std::string::npos) << c.what;
        EXPECT_NE(err.find("encountered a problem writing savegame."), std::string::npos) << c.what;
        EXPECT_EQ(TEST_read_file(save_path()), bytes({2, 3, 4})) << c.what;
        if (c.tmp_is_dir)
            std::filesystem::remove(save_path() + ".tmp");
        else
            EXPECT_FALSE(std::filesystem::exists(save_path() + ".tmp")) << c.what;
        EXPECT_EQ(unlockables, (std::array<std::uint8_t, 3>{9, 9, 9})) << c.what;
    }
}

TEST_F(Unlocks, UnwritableProfileFolderIsReported)
{
    // A profile "folder" that is a plain file: nothing can be created below it, even as root.
    const std::string file = home.dir.path + "/not-a-folder";
    TEST_write_file(file, "x");
    std::snprintf(common_user_home_path, sizeof common_user_home_path, "%s", file.c_str());
    testing::internal::CaptureStderr();
    UNLOCKED_save();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("encountered a problem writing savegame."), std::string::npos);
    EXPECT_EQ(TEST_read_file(file), "x");
}

TEST(ProfilePath, FallsBackFromUserProfileToHomeToHere)
{
    TestHome guard;   // restores both variables afterwards
    struct Case { const char* userprofile; const char* home; const char* want; bool reported; } cases[] = {
        {"/p/user", "/p/home", "/p/user", false},
        {nullptr, "/p/home", "/p/home", false},
        {"", "/p/home", "/p/home", false},
        {nullptr, nullptr, ".", true},
        {"", "", ".", true},
    };
    for (const auto& c : cases) {
        c.userprofile ? setenv("USERPROFILE", c.userprofile, 1) : unsetenv("USERPROFILE");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        testing::internal::CaptureStderr();
        COMMON_read_profile_path();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_STREQ(common_user_home_path, c.want);
        EXPECT_EQ(!err.empty(), c.reported) << err;
    }
}

TEST(ProfilePath, LongValuesAreCutAndTerminated)
{
    TestHome guard;
    const std::string longpath(5000, 'a');
    setenv("USERPROFILE", longpath.c_str(), 1);
    COMMON_read_profile_path();
    EXPECT_EQ(std::string(common_user_home_path), longpath.substr(0, 4095));
}
