// The progress save file: defaults, reading, the atomic write, its failures, and several
// copies of the game saving at once.
// WRAP: open write fsync
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common.h"
#include "testgl.h"
#include "unlocks.h"

namespace {
// Fault injection for the write path. Only calls naming the save's temporary files are
// touched, so the test's own file work goes through untouched.
int open_error = 0;          // the temporary file's create fails with this errno
int write_error = 0;         // after one byte, writing fails with this errno
int fsync_error = 0;         // the sync fails with this errno
int die_in_write = -1;       // the process kills itself in a write, after this many bytes
int temp_fd = -1;            // the temporary file open now, as the wrapped open saw it
bool is_temp_name(const char* path)
{
    const std::string p = path;
    return p.find(".plumquist_unlocked.") != std::string::npos && p.size() > 4 && p.compare(p.size() - 4, 4, ".tmp") == 0;
}
} // namespace

extern "C" int __real_open(const char* path, int flags, ...);
extern "C" ssize_t __real_write(int fd, const void* p, size_t n);
extern "C" int __real_fsync(int fd);
extern "C" int __wrap_open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list ap;
        va_start(ap, flags);
        mode = static_cast<mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    if (is_temp_name(path) && open_error != 0) {
        errno = open_error;
        return -1;
    }
    const int fd = __real_open(path, flags, mode);
    if (fd >= 0 && is_temp_name(path))
        temp_fd = fd;
    return fd;
}
extern "C" ssize_t __wrap_write(int fd, const void* p, size_t n)
{
    if (fd == temp_fd && die_in_write >= 0) {
        if (die_in_write > 0)
            __real_write(fd, p, n < static_cast<size_t>(die_in_write) ? n : static_cast<size_t>(die_in_write));
        raise(SIGKILL);
    }
    if (fd == temp_fd && write_error != 0 && n > 1)
        return __real_write(fd, p, 1);   // one byte, then the next call fails
    if (fd == temp_fd && write_error != 0) {
        errno = write_error;
        return -1;
    }
    return __real_write(fd, p, n);
}
extern "C" int __wrap_fsync(int fd)
{
    if (fd == temp_fd && fsync_error != 0) {
        errno = fsync_error;
        return -1;
    }
    return __real_fsync(fd);
}

namespace {

void clear_faults()
{
    open_error = write_error = fsync_error = 0;
    die_in_write = -1;
    temp_fd = -1;
}

class Unlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        unlockables = {0, 0, 0};
        clear_faults();
    }
    void TearDown() override { clear_faults(); }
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
    // The names in the profile folder that look like a save's temporary file.
    std::vector<std::string> temporaries() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(home.dir.path))
            if (is_temp_name(e.path().c_str()))
                names.push_back(e.path().filename().string());
        return names;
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

// Runs fn in a child process with stderr sent to `err_path`; the child's pid.
pid_t spawn(const std::string& err_path, const std::function<void()>& fn)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        fn();
        std::fflush(nullptr);
        _exit(0);
    }
    return pid;
}

// Whether a read of the save can ever be seen as anything but one writer's whole save: three
// bytes, all the same value (each writer below saves v, v, v).
bool is_whole_save(const std::string& bytes)
{
    return bytes.size() == 3 && bytes[0] == bytes[1] && bytes[1] == bytes[2] && bytes[0] >= 1 && bytes[0] <= 11;
}

// A process id that has just ended (its parent reaped it), so no process has it now.
pid_t ended_pid()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

} // namespace

TEST_F(Unlocks, NoFileGivesLevelOneEverywhereAndOneReport)
{
    int reports = 0;
    const std::string err = load_reporting(&reports);
    EXPECT_EQ(reports, 1);
    EXPECT_NE(err.find("\nsrc/unlocks, UNLOCKED_load(), line "), std::string::npos);
    EXPECT_NE(err.find("encountered a problem reading savegame. " + save_path() + " does not exist yet."),
              std::string::npos) << err;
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
            EXPECT_NE(err.find("encountered a problem writing savegame. " + save_path() +
                               " is a folder, not a regular file."), std::string::npos) << err;
            EXPECT_TRUE(std::filesystem::is_directory(save_path()));
        }
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
    }
    std::filesystem::remove_all(save_path());
}

// A writer killed before its rename leaves its temporary file behind. Those of writers that
// are gone are removed once untouched for a minute, whatever took the name; a live writer's,
// or a fresh one, is never touched: its rename would fail.
TEST_F(Unlocks, LeftoversOfDeadWritersAreRemovedAndNoOtherFile)
{
    const std::string target = home.dir.path + "/elsewhere";
    const long dead = ended_pid(), alive = getppid();
    struct Case { const char* what; long pid; bool old, removed; } cases[] = {
        {"a cut file", dead, true, true},
        {"a FIFO", dead, true, true},
        {"a link", dead, true, true},
        {"a cut file of an older version's name", 0, true, true},
        {"a cut file, fresh", dead, false, false},       // its writer may just be out of sight
        {"a cut file of a live writer", alive, true, false},
        {"a folder", dead, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string what = c.what;
        const std::string tmp = c.pid == 0 ? save_path() + ".tmp"
                                           : save_path() + "." + std::to_string(c.pid) + ".5eed.tmp";
        TEST_write_file(save_path(), bytes({2, 2, 2}));
        TEST_write_file(target, "untouched");
        if (what == "a FIFO")
            ASSERT_EQ(mkfifo(tmp.c_str(), 0600), 0);
        else if (what == "a link")
            std::filesystem::create_symlink(target, tmp);
        else if (what == "a folder")
            std::filesystem::create_directory(tmp);
        else
            TEST_write_file(tmp, bytes({9}));
        if (c.old) {
            const timespec hour_ago[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, tmp.c_str(), hour_ago, AT_SYMLINK_NOFOLLOW), 0);
        }
        unlockables = {5, 6, 7};
        testing::internal::CaptureStderr();
        UNLOCKED_save();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(TEST_read_file(save_path()), bytes({5, 6, 7}));
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(tmp)), !c.removed);
        EXPECT_EQ(temporaries().size(), c.removed ? 0u : 1u);
        EXPECT_EQ(TEST_read_file(target), "untouched");
        std::filesystem::remove_all(tmp);
    }
    // Names that only resemble a temporary file are someone else's.
    for (const char* name : {".plumquist_unlocked", ".plumquist_unlocked.bak", ".plumquist_unlockedX.tmp", "other.1.tmp"}) {
        const std::string path = home.dir.path + "/" + name;
        TEST_write_file(path, "keep");
        const timespec hour_ago[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), hour_ago, 0), 0);
        UNLOCKED_save();
        EXPECT_TRUE(std::filesystem::exists(path)) << name;
        if (std::string(name) != ".plumquist_unlocked")
            std::filesystem::remove(path);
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
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

TEST_F(Unlocks, FailedWritesSayWhereAndWhyKeepTheOldFileAndLeaveNoTemporary)
{
    struct Case { const char* what; int open_error, write_error, fsync_error; bool save_is_folder; const char* reason; } cases[] = {
        {"a read-only folder", EROFS, 0, 0, false, "Read-only file system"},
        {"a full disk", 0, ENOSPC, 0, false, "No space left on device"},
        {"a failed sync", 0, 0, EIO, false, "Input/output error"},
        {"a folder at the save's path", 0, 0, 0, true, "is a folder, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(save_path());
        if (c.save_is_folder)
            std::filesystem::create_directory(save_path());
        else
            TEST_write_file(save_path(), bytes({2, 3, 4}));
        unlockables = {9, 9, 9};
        open_error = c.open_error;
        write_error = c.write_error;
        fsync_error = c.fsync_error;
        testing::internal::CaptureStderr();
        UNLOCKED_save();
        const std::string err = testing::internal::GetCapturedStderr();
        clear_faults();
        EXPECT_EQ(err.find("\nsrc/unlocks, UNLOCKED_save(), line "), 0u) << err;
        EXPECT_NE(err.find(": encountered a problem writing savegame. "), std::string::npos) << err;
        EXPECT_NE(err.find(save_path()), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        if (c.save_is_folder)
            EXPECT_TRUE(std::filesystem::is_directory(save_path()));
        else
            EXPECT_EQ(TEST_read_file(save_path()), bytes({2, 3, 4}));
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
        EXPECT_EQ(unlockables, (std::array<std::uint8_t, 3>{9, 9, 9}));
    }
    std::filesystem::remove_all(save_path());
}

TEST_F(Unlocks, UnwritableProfileFolderIsReportedWithThePathAndTheReason)
{
    // A profile "folder" that is a plain file: nothing can be created below it, even as root.
    const std::string file = home.dir.path + "/not-a-folder";
    TEST_write_file(file, "x");
    std::snprintf(common_user_home_path, sizeof common_user_home_path, "%s", file.c_str());
    testing::internal::CaptureStderr();
    UNLOCKED_save();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("encountered a problem writing savegame. Could not create " + file + "/.plumquist_unlocked."),
              std::string::npos) << err;
    EXPECT_NE(err.find(": Not a directory."), std::string::npos) << err;
    EXPECT_EQ(TEST_read_file(file), "x");
}

// Two copies of the game saving over and over while a third reads: every read sees one
// writer's whole save, no save fails, and the save left is the last one a writer made.
TEST_F(Unlocks, TwoCopiesSavingAtOnceNeverLeaveAnythingButAWholeSave)
{
    constexpr int SAVES = 600;
    TEST_write_file(save_path(), bytes({1, 1, 1}));
    const std::string err_a = home.dir.path + "/a.err", err_b = home.dir.path + "/b.err";
    auto writer = [](int first) {
        return [first] {
            for (int i = 0; i < SAVES; ++i) {
                const auto v = static_cast<std::uint8_t>(first + i % 5);
                unlockables = {v, v, v};
                UNLOCKED_save();
            }
        };
    };
    const pid_t a = spawn(err_a, writer(2));   // saves 2 to 6, ending on 6
    const pid_t b = spawn(err_b, writer(7));   // saves 7 to 11, ending on 11
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    long reads = 0, torn = 0;
    std::string seen;
    int status_a = -1, status_b = -1;
    bool a_done = false, b_done = false;
    while (!(a_done && b_done)) {
        const std::string got = TEST_read_file(save_path());
        ++reads;
        if (!is_whole_save(got) && ++torn == 1)
            seen = got;
        if (!a_done)
            a_done = waitpid(a, &status_a, WNOHANG) == a;
        if (!b_done)
            b_done = waitpid(b, &status_b, WNOHANG) == b;
    }
    EXPECT_EQ(torn, 0) << "of " << reads << " reads; the first was " << seen.size() << " bytes";
    EXPECT_TRUE(WIFEXITED(status_a) && WEXITSTATUS(status_a) == 0);
    EXPECT_TRUE(WIFEXITED(status_b) && WEXITSTATUS(status_b) == 0);
    EXPECT_EQ(TEST_read_file(err_a).substr(0, 300), "");
    EXPECT_EQ(TEST_read_file(err_b).substr(0, 300), "");
    const std::string last = TEST_read_file(save_path());
    EXPECT_TRUE(last == bytes({6, 6, 6}) || last == bytes({11, 11, 11})) << static_cast<int>(last[0]);
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    std::printf("%ld reads of the save while two copies saved %d times each\n", reads, SAVES);
}

// A copy killed in the middle of its write (before any byte, or after one) leaves the save as
// it was, never spoils another copy's saves, and its temporary file goes once it is stale.
TEST_F(Unlocks, ACopyKilledInItsWriteNeverSpoilsTheSave)
{
    constexpr int SAVES = 200;
    for (int bytes_before_death : {0, 1, 2}) {
        SCOPED_TRACE(bytes_before_death);
        for (const auto& name : temporaries())
            std::filesystem::remove(home.dir.path + "/" + name);
        TEST_write_file(save_path(), bytes({3, 3, 3}));
        const std::string err_a = home.dir.path + "/a.err", err_b = home.dir.path + "/b.err";
        const pid_t a = spawn(err_a, [] {
            for (int i = 0; i < SAVES; ++i) {
                const auto v = static_cast<std::uint8_t>(4 + i % 5);   // ends on 8
                unlockables = {v, v, v};
                UNLOCKED_save();
            }
        });
        const pid_t b = spawn(err_b, [bytes_before_death] {
            die_in_write = bytes_before_death;
            unlockables = {10, 10, 10};
            UNLOCKED_save();
        });
        ASSERT_GT(a, 0);
        ASSERT_GT(b, 0);
        long torn = 0;
        int status_a = -1, status_b = -1;
        bool a_done = false, b_done = false;
        while (!(a_done && b_done)) {
            torn += !is_whole_save(TEST_read_file(save_path()));
            if (!a_done)
                a_done = waitpid(a, &status_a, WNOHANG) == a;
            if (!b_done)
                b_done = waitpid(b, &status_b, WNOHANG) == b;
        }
        EXPECT_EQ(torn, 0);
        EXPECT_TRUE(WIFSIGNALED(status_b) && WTERMSIG(status_b) == SIGKILL);
        EXPECT_TRUE(WIFEXITED(status_a) && WEXITSTATUS(status_a) == 0);
        EXPECT_EQ(TEST_read_file(err_a).substr(0, 300), "");
        EXPECT_EQ(TEST_read_file(save_path()), bytes({8, 8, 8}));

        // The killed copy's file is still there (A could not know it was stale) and holds
        // what was written before the kill; it goes at the first save after a minute.
        const std::vector<std::string> left = temporaries();
        ASSERT_EQ(left.size(), 1u);
        const std::string leftover = home.dir.path + "/" + left[0];
        EXPECT_EQ(left[0].find(".plumquist_unlocked." + std::to_string(b) + "."), 0u) << left[0];
        EXPECT_EQ(TEST_read_file(leftover).size(), static_cast<size_t>(bytes_before_death));
        const timespec hour_ago[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, leftover.c_str(), hour_ago, 0), 0);
        unlockables = {9, 9, 9};
        testing::internal::CaptureStderr();
        UNLOCKED_save();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(TEST_read_file(save_path()), bytes({9, 9, 9}));
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
    }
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
