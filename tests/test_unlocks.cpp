// The progress save file: defaults, reading, the atomic write, its failures, and several
// copies of the game saving at once.
// WRAP: fwrite fclose open
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common.h"
#include "testgl.h"
#include "unlocks.h"

namespace {
// Fault injection for the write path: a short write (the disk is full), a close that fails
// (a quota met on close), or the process ended in the middle of its write, as a kill would.
bool fail_fwrite = false;
bool fail_fclose = false;
bool die_in_fwrite = false;
// The last temporary save file this process created, as its exclusive create named it.
std::string last_temp_created;

bool is_temp_name(const char* path)
{
    const std::string p = path;
    return p.find("/.plumquist_unlocked.") != std::string::npos && p.size() > 4 &&
           p.compare(p.size() - 4, 4, ".tmp") == 0;
}
} // namespace

extern "C" decltype(fwrite) __real_fwrite, __wrap_fwrite;
extern "C" decltype(fclose) __real_fclose, __wrap_fclose;
extern "C" decltype(open) __real_open, __wrap_open;
extern "C" size_t __wrap_fwrite(const void* p, size_t size, size_t n, FILE* f)
{
    if (die_in_fwrite) {
        __real_fwrite(p, 1, 1, f);
        std::fflush(f);
        _exit(9);   // one byte on disk, no rename: what a kill in the middle leaves
    }
    if (fail_fwrite && n * size > 1) {
        const size_t wrote = __real_fwrite(p, 1, 1, f) / size;   // one byte, then the disk is full
        errno = ENOSPC;
        return wrote;
    }
    return __real_fwrite(p, size, n, f);
}
extern "C" int __wrap_fclose(FILE* f)
{
    const int r = __real_fclose(f);
    if (fail_fclose)
        errno = EDQUOT;
    return fail_fclose ? EOF : r;
}
extern "C" int __wrap_open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list ap;
        va_start(ap, flags);
        mode = static_cast<mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    const int fd = __real_open(path, flags, mode);
    if (fd >= 0 && (flags & O_CREAT) && is_temp_name(path))
        last_temp_created = path;
    return fd;
}

namespace {

class Unlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        unlockables = {0, 0, 0};
        fail_fwrite = fail_fclose = die_in_fwrite = false;
        last_temp_created.clear();
    }
    void TearDown() override { fail_fwrite = fail_fclose = die_in_fwrite = false; }
    std::string save_path() const { return home.dir.path + "/.plumquist_unlocked"; }
    // The name the save's temporary file takes for this serial in this process.
    std::string temp_path(unsigned long serial) const
    {
        return save_path() + "." + std::to_string(getpid()) + "." + std::to_string(serial) + ".tmp";
    }
    // The serial of the last temporary file this process created (made by one save first).
    unsigned long last_serial() const
    {
        const std::string prefix = save_path() + "." + std::to_string(getpid()) + ".";
        EXPECT_EQ(last_temp_created.compare(0, prefix.size(), prefix), 0) << last_temp_created;
        return std::stoul(last_temp_created.substr(prefix.size()));
    }
    // Every temporary save file in the profile folder, as the launcher tests look for them.
    std::set<std::string> temp_files() const
    {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(home.dir.path)) {
            const std::string name = e.path().filename().string();
            if (is_temp_name(e.path().string().c_str()))
                names.insert(name);
        }
        return names;
    }
    std::string save_reporting()
    {
        testing::internal::CaptureStderr();
        UNLOCKED_save();
        return testing::internal::GetCapturedStderr();
    }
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

bool ends_with(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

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
        if (c.reports == 1) {   // a short file, told apart from one that cannot be read at all
            EXPECT_NE(err.find("\nsrc/unlocks, UNLOCKED_load(), line 53: encountered a problem reading savegame."),
                      std::string::npos) << err;
        }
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
        const std::string err = save_reporting();
        if (c.replaceable) {
            EXPECT_EQ(err, "");
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(save_path())));
            EXPECT_EQ(TEST_read_file(save_path()), bytes({2, 3, 4}));
        } else {
            EXPECT_NE(err.find("encountered a problem writing savegame."), std::string::npos);
            EXPECT_NE(err.find(" of " + save_path() + ": " + std::strerror(EISDIR) + "."), std::string::npos) << err;
            EXPECT_TRUE(std::filesystem::is_directory(save_path()));
        }
        EXPECT_EQ(temp_files(), std::set<std::string>{});
    }
    std::filesystem::remove_all(save_path());
}

TEST_F(Unlocks, TakenTemporaryNamesAreSteppedOverNeverReusedOrFollowed)
{
    // Whatever a killed copy left at the very names this process saves under next (its
    // process id come round again) is left as it is: never opened, written through, cut or
    // renamed over the save.
    const std::string target = home.dir.path + "/elsewhere";
    TEST_write_file(target, "untouched");
    unlockables = {1, 1, 1};
    ASSERT_EQ(save_reporting(), "");
    const unsigned long next = last_serial() + 1;
    struct Case { const char* what; } cases[] = {{"a cut file"}, {"a longer file"}, {"a FIFO"}, {"a link"}, {"a folder"}};
    std::set<std::string> planted;
    for (unsigned long i = 0; i < std::size(cases); ++i) {
        const std::string what = cases[i].what, tmp = temp_path(next + i);
        if (what == "a cut file")
            TEST_write_file(tmp, bytes({9}));
        else if (what == "a longer file")
            TEST_write_file(tmp, std::string(100, 'x'));
        else if (what == "a FIFO")
            ASSERT_EQ(mkfifo(tmp.c_str(), 0600), 0);
        else if (what == "a link")
            std::filesystem::create_symlink(target, tmp);
        else
            std::filesystem::create_directory(tmp);
        planted.insert(std::filesystem::path(tmp).filename().string());
    }
    unlockables = {5, 6, 7};
    EXPECT_EQ(save_reporting(), "");
    EXPECT_EQ(TEST_read_file(save_path()), bytes({5, 6, 7}));
    EXPECT_EQ(last_temp_created, temp_path(next + std::size(cases)));   // the first free name
    EXPECT_EQ(temp_files(), planted);
    EXPECT_EQ(TEST_read_file(temp_path(next)), bytes({9}));
    EXPECT_EQ(TEST_read_file(temp_path(next + 1)), std::string(100, 'x'));
    EXPECT_TRUE(std::filesystem::is_fifo(temp_path(next + 2)));
    EXPECT_TRUE(std::filesystem::is_symlink(temp_path(next + 3)));
    EXPECT_EQ(TEST_read_file(target), "untouched");
    EXPECT_TRUE(std::filesystem::is_directory(temp_path(next + 4)));
}

TEST_F(Unlocks, SaveCutsALongerFileBackToThreeBytes)
{
    TEST_write_file(save_path(), bytes({4, 5, 6, 7, 8}));
    int reports = 0;
    load_reporting(&reports);
    unlockables[1] = 9;
    UNLOCKED_save();
    EXPECT_EQ(TEST_read_file(save_path()), bytes({4, 9, 6}));
    EXPECT_EQ(temp_files(), std::set<std::string>{});
}

TEST_F(Unlocks, FailedWritesKeepTheOldFileAndNameTheFileAndTheReason)
{
    // Each fails for root too. "names taken": every name this save may try is occupied.
    enum Setup { SHORT_WRITE, BAD_CLOSE, NAMES_TAKEN, FOLDER_AT_SAVE };
    struct Case { const char* what; Setup setup; int reason; bool names_save; } cases[] = {
        {"write fails part-way", SHORT_WRITE, ENOSPC, false},
        {"close fails", BAD_CLOSE, EDQUOT, false},
        {"every temporary name is taken", NAMES_TAKEN, EEXIST, false},
        {"a folder where the save goes", FOLDER_AT_SAVE, EISDIR, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(save_path());
        for (const auto& name : temp_files())
            std::filesystem::remove(home.dir.path + "/" + name);
        unlockables = {1, 1, 1};
        ASSERT_EQ(save_reporting(), "");
        const std::string before_name = temp_path(last_serial() + 1);
        std::set<std::string> planted;
        if (c.setup == NAMES_TAKEN)
            for (unsigned long i = 1; i <= 64; ++i) {
                TEST_write_file(temp_path(last_serial() + i), "x");
                planted.insert(std::filesystem::path(temp_path(last_serial() + i)).filename().string());
            }
        if (c.setup == FOLDER_AT_SAVE) {
            std::filesystem::remove(save_path());
            std::filesystem::create_directory(save_path());
        } else {
            TEST_write_file(save_path(), bytes({2, 3, 4}));
        }
        unlockables = {9, 9, 9};
        fail_fwrite = c.setup == SHORT_WRITE;
        fail_fclose = c.setup == BAD_CLOSE;
        const std::string err = save_reporting();
        fail_fwrite = fail_fclose = false;
        // One code for a temporary file that could not be written, another for a save it
        // could not replace.
        const std::string header = std::string("\nsrc/unlocks, UNLOCKED_save(), line ") + (c.names_save ? "79" : "78") +
                                   ": encountered a problem writing savegame. ";
        EXPECT_NE(err.find(header), std::string::npos) << err;
        // The temporary file it tried (under this process's id), and for the last step the
        // save it could not replace, then the system's reason.
        const std::string tried = save_path() + "." + std::to_string(getpid()) + ".";
        EXPECT_NE(err.find(tried), std::string::npos) << err;
        if (c.names_save) {
            EXPECT_NE(err.find(before_name + " in place of " + save_path() + ": "), std::string::npos) << err;
        }
        EXPECT_TRUE(ends_with(err, std::string(": ") + std::strerror(c.reason) + ".")) << err;
        if (c.setup == FOLDER_AT_SAVE) {
            EXPECT_TRUE(std::filesystem::is_directory(save_path()));
        } else {
            EXPECT_EQ(TEST_read_file(save_path()), bytes({2, 3, 4}));
        }
        EXPECT_EQ(temp_files(), planted);   // its own removed, nobody else's touched
        EXPECT_EQ(unlockables, (std::array<std::uint8_t, 3>{9, 9, 9}));
    }
    std::filesystem::remove_all(save_path());
}

TEST_F(Unlocks, UnwritableProfileFolderIsReported)
{
    // A profile "folder" that is a plain file: nothing can be created below it, even as root.
    const std::string file = home.dir.path + "/not-a-folder";
    TEST_write_file(file, "x");
    std::snprintf(common_user_home_path, sizeof common_user_home_path, "%s", file.c_str());
    const std::string err = save_reporting();
    EXPECT_NE(err.find("encountered a problem writing savegame. Could not write " + file + "/.plumquist_unlocked."),
              std::string::npos) << err;
    EXPECT_TRUE(ends_with(err, std::string(": ") + std::strerror(ENOTDIR) + ".")) << err;
    EXPECT_EQ(TEST_read_file(file), "x");
}

namespace {

// A copy of the game in a child process: `saves` saves of {v, v, v}, v counting from
// `first` through `first + 99` and round again; its reports go to `err_file`. With `die`,
// it is ended in the middle of writing its first save instead.
pid_t start_saving_copy(int first, int saves, const std::string& err_file, bool die = false)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    const int fd = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, 2) < 0)
        _exit(2);
    die_in_fwrite = die;
    for (int i = 0; i < saves; ++i) {
        const auto v = static_cast<std::uint8_t>(first + i % 100);
        unlockables = {v, v, v};
        UNLOCKED_save();
    }
    _exit(0);
}

// What some save wrote whole: three equal bytes of a value a copy writes.
bool whole_save(const std::string& b, int lo, int hi)
{
    return b.size() == 3 && b[0] == b[1] && b[1] == b[2] && static_cast<unsigned char>(b[0]) >= lo &&
           static_cast<unsigned char>(b[0]) <= hi;
}

int exit_code(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

TEST_F(Unlocks, TwoCopiesSavingAtOnceLeaveOnlyWholeSaves)
{
    // Two copies save as fast as they can beside a reader: every read is three bytes some
    // save wrote, no save of either copy fails, and no temporary file is left.
    constexpr int SAVES = 400;
    TEST_write_file(save_path(), bytes({1, 1, 1}));
    const std::string err_a = home.dir.path + "/a.err", err_b = home.dir.path + "/b.err";
    const pid_t a = start_saving_copy(1, SAVES, err_a);
    const pid_t b = start_saving_copy(101, SAVES, err_b);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    int reads = 0, bad_reads = 0;
    std::string bad;
    std::set<int> seen;
    int status_a = -1, status_b = -1;
    for (;;) {
        if (status_a < 0 && waitpid(a, &status_a, WNOHANG) != a)
            status_a = -1;
        if (status_b < 0 && waitpid(b, &status_b, WNOHANG) != b)
            status_b = -1;
        const bool running = status_a < 0 || status_b < 0;
        bool exists = false;
        const std::string got = TEST_read_file(save_path(), &exists);
        ++reads;
        if (!exists || !whole_save(got, 1, 200)) {
            ++bad_reads;
            bad = got;
        } else {
            seen.insert(static_cast<unsigned char>(got[0]));
        }
        if (!running)
            break;
    }
    EXPECT_EQ(bad_reads, 0) << "of " << reads << " reads; one was " << bad.size() << " bytes";
    EXPECT_TRUE(WIFEXITED(status_a) && WEXITSTATUS(status_a) == 0) << status_a;
    EXPECT_TRUE(WIFEXITED(status_b) && WEXITSTATUS(status_b) == 0) << status_b;
    EXPECT_EQ(TEST_read_file(err_a), "");
    EXPECT_EQ(TEST_read_file(err_b), "");
    EXPECT_TRUE(whole_save(TEST_read_file(save_path()), 1, 200));
    EXPECT_EQ(temp_files(), std::set<std::string>{});
    std::printf("%d reads beside %d saves, %zu different saves seen\n", reads, 2 * SAVES, seen.size());
}

TEST_F(Unlocks, ACopyKilledWhileSavingNeitherBlocksNorSpoilsLaterSaves)
{
    TEST_write_file(save_path(), bytes({7, 7, 7}));
    // Ended after one byte of its save: its partial temporary file stays, the save does not
    // change.
    const pid_t dead = start_saving_copy(1, 1, home.dir.path + "/dead.err", true);
    ASSERT_EQ(exit_code(dead), 9);
    const std::set<std::string> left_files = temp_files();
    ASSERT_EQ(left_files.size(), 1u);
    const std::string left = *left_files.begin();
    EXPECT_EQ(left.rfind(".plumquist_unlocked." + std::to_string(dead) + ".", 0), 0u) << left;
    EXPECT_EQ(TEST_read_file(home.dir.path + "/" + left), bytes({1}));
    EXPECT_EQ(TEST_read_file(save_path()), bytes({7, 7, 7}));

    // Copies killed at any moment of their saving: the save is always whole, and this copy
    // and a new one save after each kill as if nothing had happened.
    constexpr int ROUNDS = 30;
    int killed_after_saving = 0;
    for (int r = 0; r < ROUNDS; ++r) {
        SCOPED_TRACE("round " + std::to_string(r));
        const std::string before = TEST_read_file(save_path());
        const pid_t victim = start_saving_copy(101, 1 << 20, home.dir.path + "/victim.err");
        ASSERT_GT(victim, 0);
        // Once it is saving (the bytes changed), kill it a moment later; the wait is a ceiling.
        for (int i = 0; i < 100000 && TEST_read_file(save_path()) == before; ++i)
            usleep(100);
        if (TEST_read_file(save_path()) != before)
            ++killed_after_saving;
        usleep(static_cast<useconds_t>((r * 37) % 500));
        kill(victim, SIGKILL);
        EXPECT_EQ(exit_code(victim), 128 + SIGKILL);
        const std::string after = TEST_read_file(save_path());
        EXPECT_TRUE(after == before || whole_save(after, 101, 200)) << after.size() << " bytes";

        const int v = 1 + r % 50;
        unlockables = {static_cast<std::uint8_t>(v), 2, 3};
        EXPECT_EQ(save_reporting(), "");
        EXPECT_EQ(TEST_read_file(save_path()), bytes({v, 2, 3}));
        const pid_t next = start_saving_copy(51, 3, home.dir.path + "/next.err");
        EXPECT_EQ(exit_code(next), 0);
        EXPECT_EQ(TEST_read_file(home.dir.path + "/next.err"), "");
        EXPECT_EQ(TEST_read_file(save_path()), bytes({53, 53, 53}));
    }
    // The kills must have landed while saves ran, or the rounds proved nothing.
    EXPECT_GT(killed_after_saving, ROUNDS / 2);
    // The first copy's leftover is still there, untouched: it is too new to be taken for one.
    EXPECT_EQ(TEST_read_file(home.dir.path + "/" + left), bytes({1}));
}

TEST_F(Unlocks, ASaveRemovesTemporaryFilesLeftLongAgoAndNothingElse)
{
    const std::string target = home.dir.path + "/elsewhere";
    TEST_write_file(target, "untouched");
    enum Kind { PLAIN, LINK, FOLDER };
    constexpr long HOUR = 3600, MINUTE = 60;
    struct Case { const char* name; Kind kind; long age_s; bool removed; } cases[] = {
        {".plumquist_unlocked.999999.1.tmp", PLAIN, HOUR, true},      // a killed copy's
        {".plumquist_unlocked.999999.2.tmp", LINK, HOUR, true},       // the link goes, not its target
        {".plumquist_unlocked.999999.3.tmp", PLAIN, MINUTE, false},   // could be a save under way
        {".plumquist_unlocked.999999.4.tmp", FOLDER, HOUR, false},
        {".plumquist_unlocked.tmp", PLAIN, HOUR, false},              // not a name a save uses
        {".plumquist_unlocked.bak", PLAIN, HOUR, false},
        {".plumquist_unlocked.999999.5.tmp.keep", PLAIN, HOUR, false},
        {"notes.tmp", PLAIN, HOUR, false},
    };
    for (const auto& c : cases) {
        const std::string p = home.dir.path + "/" + c.name;
        if (c.kind == PLAIN)
            TEST_write_file(p, "x");
        else if (c.kind == LINK)
            std::filesystem::create_symlink(target, p);
        else
            std::filesystem::create_directory(p);
        const timespec when = {std::time(nullptr) - c.age_s, 0};
        const timespec times[2] = {when, when};
        ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << c.name;
    }
    unlockables = {4, 5, 6};
    EXPECT_EQ(save_reporting(), "");
    EXPECT_EQ(TEST_read_file(save_path()), bytes({4, 5, 6}));
    for (const auto& c : cases)
        EXPECT_NE(std::filesystem::exists(std::filesystem::symlink_status(home.dir.path + "/" + c.name)), c.removed)
            << c.name;
    EXPECT_EQ(TEST_read_file(target), "untouched");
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
