// The operating-system seam, as the game uses it: data files read byte for byte, files
// written and replaced whole, and a profile folder whose name is not ASCII. Portable: the
// same program runs on Linux and, cross-built, under Wine.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#endif
#ifdef __linux__
#include "testthreads.h"
#endif

#include "common.h"
#include "datafile.h"
#include "platform.h"
#include "unlocks.h"

namespace fs = std::filesystem;

namespace {

// Sets an environment variable the way the system holds it: as UTF-16 on Windows.
void set_env(const char* name, const std::string& utf8)
{
#ifdef _WIN32
    SetEnvironmentVariableW(fs::u8path(name).wstring().c_str(), fs::u8path(utf8).wstring().c_str());
#else
    setenv(name, utf8.c_str(), 1);
#endif
}

std::string file_bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put_file(const fs::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder under the system's temporary folder, removed with its contents.
struct Scratch {
    Scratch()
    {
        static int serial = 0;
        dir = fs::temp_directory_path() /
              ("plumquist-platform-" + std::to_string(PLATFORM_process_id()) + "-" + std::to_string(++serial));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Scratch()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string utf8(const fs::path& p) const { return p.u8string(); }
    fs::path dir;
};

// Bytes a text-mode read would change: CR LF pairs, a Ctrl-Z (end of file to a Windows
// text stream), a NUL and a high byte.
const std::string BINARY_BYTES("ab\r\n\x1a\ncd\0\xff\r", 11);

} // namespace

TEST(PlatformRead, DataFileComesBackByteForByte)
{
    Scratch s;
    const fs::path p = s.dir / "data.bin";
    put_file(p, BINARY_BYTES);
    std::vector<unsigned char> bytes;
    ASSERT_EQ(DATAFILE_read(s.utf8(p).c_str(), &bytes), DATAFILE_OK);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), BINARY_BYTES);
}

TEST(PlatformRead, StatusTellsMissingFromUnreadable)
{
    Scratch s;
    fs::create_directories(s.dir / "folder");
    put_file(s.dir / "file", "x");
    struct Case { const char* name; int want; } cases[] = {
        {"nothing", DATAFILE_MISSING},
        {"folder", DATAFILE_UNREADABLE},
        {"file", DATAFILE_OK},
    };
    for (const auto& c : cases) {
        const std::string path = s.utf8(s.dir / c.name);
        EXPECT_EQ(DATAFILE_status(path.c_str()), c.want) << c.name;
        std::vector<unsigned char> bytes;
        EXPECT_EQ(DATAFILE_read(path.c_str(), &bytes), c.want) << c.name;
        EXPECT_EQ(bytes.size(), c.want == DATAFILE_OK ? 1u : 0u) << c.name;
    }
}

TEST(PlatformWrite, NewFileIsWrittenWholeAndNeverOverWhateverHasTheName)
{
    Scratch s;
    const fs::path p = s.dir / "new";
    ASSERT_TRUE(PLATFORM_write_new_file(s.utf8(p).c_str(), BINARY_BYTES.data(), BINARY_BYTES.size()));
    EXPECT_EQ(file_bytes(p), BINARY_BYTES);
    // Another writer's file at the name (here a longer one) is neither cut nor replaced.
    const fs::path taken = s.dir / "taken";
    put_file(taken, std::string(100, 'o'));
    errno = 0;
    EXPECT_FALSE(PLATFORM_write_new_file(s.utf8(taken).c_str(), BINARY_BYTES.data(), BINARY_BYTES.size()));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(file_bytes(taken), std::string(100, 'o'));
}

TEST(PlatformWrite, NewFileInAMissingFolderFailsWithItsReason)
{
    Scratch s;
    const std::string p = s.utf8(s.dir / "absent" / "new");
    errno = 0;
    EXPECT_FALSE(PLATFORM_write_new_file(p.c_str(), "abc", 3));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(fs::exists(fs::u8path(p)));
}

TEST(PlatformWrite, ReplaceTakesTheNewFileWholeOrLeavesBothAsTheyWere)
{
    struct Case { const char* what; bool from_there; bool to_there; bool want; } cases[] = {
        {"over an existing file", true, true, true},
        {"where there was none", true, false, true},
        {"from nothing", false, true, false},
    };
    for (const auto& c : cases) {
        Scratch s;
        const fs::path from = s.dir / "from", to = s.dir / "to";
        if (c.from_there)
            put_file(from, "new");
        if (c.to_there)
            put_file(to, "old!");
        EXPECT_EQ(PLATFORM_replace_file(s.utf8(from).c_str(), s.utf8(to).c_str()), c.want) << c.what;
        EXPECT_FALSE(fs::exists(from)) << c.what;
        if (c.want)
            EXPECT_EQ(file_bytes(to), "new") << c.what;
        else
            EXPECT_EQ(file_bytes(to), "old!") << c.what;
    }
}

TEST(PlatformWrite, OldFilesOfANameAreRemovedAndNothingElse)
{
    Scratch s;
    const auto now = fs::file_time_type::clock::now();
    struct Case { const char* name; bool folder; std::chrono::minutes age; bool removed; } cases[] = {
        {"pre.1.suf", false, std::chrono::minutes(60), true},
        {"pre.\xe5\xb1\xb1.suf", false, std::chrono::minutes(60), true},
        {"pre.2.suf", false, std::chrono::minutes(1), false},
        {"pre.3.suf", true, std::chrono::minutes(60), false},
        {"pre.suf", false, std::chrono::minutes(60), false},   // nothing between the two
        {"pre.4.suf.x", false, std::chrono::minutes(60), false},
        {"other.5.suf", false, std::chrono::minutes(60), false},
    };
    for (const auto& c : cases) {
        const fs::path p = s.dir / fs::u8path(c.name);
        if (c.folder)
            fs::create_directory(p);
        else
            put_file(p, "x");
        // The MinGW runtime cannot set a folder's time (it opens it as a file): under Wine the
        // folder stays new, and only the Linux run shows an old folder kept.
        std::error_code ec;
        fs::last_write_time(p, now - c.age, ec);
        ASSERT_TRUE(!ec || c.folder) << c.name << ": " << ec.message();
    }
    errno = EEXIST;
    PLATFORM_remove_old_files(s.utf8(s.dir).c_str(), "pre.", ".suf", 10 * 60);
    EXPECT_EQ(errno, EEXIST);
    for (const auto& c : cases)
        EXPECT_NE(fs::exists(s.dir / fs::u8path(c.name)), c.removed) << c.name;
}

TEST(PlatformWrite, RemoveKeepsErrno)
{
    Scratch s;
    const fs::path p = s.dir / "gone";
    put_file(p, "x");
    for (int pass = 0; pass < 2; ++pass) {   // there, then no longer there
        errno = EEXIST;
        PLATFORM_remove_file(s.utf8(p).c_str());
        EXPECT_EQ(errno, EEXIST);
        EXPECT_FALSE(fs::exists(p));
    }
}

// The whole way of the save, from the profile variable to the file and back, for profile
// folders named in Latin with a diacritic, in CJK, and in ASCII.
TEST(PlatformProfile, SaveLivesInAProfileFolderOfAnyName)
{
    const char* old = std::getenv("USERPROFILE");
    const std::string restore = old ? old : "";
    for (const char* user : {"Zo\xc3\xab", "\xe5\xb1\xb1\xe7\x94\xb0", "plain"}) {
        Scratch s;
        const fs::path home = s.dir / fs::u8path(user);
        fs::create_directories(home);
        set_env("USERPROFILE", s.utf8(home));

        COMMON_read_profile_path();
        EXPECT_EQ(std::string(common_user_home_path), s.utf8(home)) << user;

        unlockables = {3, 5, 7};
        testing::internal::CaptureStderr();
        UNLOCKED_save();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << user;
        // Found by its wide name where the system keeps it, and nothing else beside it.
        EXPECT_EQ(file_bytes(home / ".plumquist_unlocked"), std::string("\x03\x05\x07")) << user;
        EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 1) << user;

        unlockables = {0, 0, 0};
        testing::internal::CaptureStderr();
        UNLOCKED_load();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << user;
        EXPECT_EQ(unlockables, (std::array<std::uint8_t, 3>{3, 5, 7})) << user;

        // A second save replaces the first (rename alone would refuse on Windows).
        unlockables = {4, 5, 7};
        testing::internal::CaptureStderr();
        UNLOCKED_save();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << user;
        EXPECT_EQ(file_bytes(home / ".plumquist_unlocked"), std::string("\x04\x05\x07")) << user;
    }
    set_env("USERPROFILE", restore);
}

TEST(PlatformProfile, EnvironmentValueIsCutToTheBuffer)
{
    const char* old = std::getenv("USERPROFILE");
    const std::string restore = old ? old : "";
    std::string value;
    for (int i = 0; i < 10; ++i)
        value += "\xc3\xab";   // two bytes each
    set_env("USERPROFILE", value);
    char buf[8];
    ASSERT_TRUE(PLATFORM_getenv("USERPROFILE", buf, sizeof buf));
    const std::string got(buf);
    EXPECT_EQ(value.compare(0, got.size(), got), 0);
#ifdef _WIN32
    EXPECT_EQ(got.size(), 6u);   // converted from UTF-16: never half a character
#else
    EXPECT_EQ(got.size(), 7u);   // bytes as they are, as every path is cut
#endif
    set_env("USERPROFILE", restore);
}

#ifdef __linux__
namespace {

bool same_cores(const cpu_set_t& a, const cpu_set_t& b)
{
    return CPU_EQUAL(&a, &b) != 0;
}

} // namespace

// One rasterizing thread a core, counting round past the last core, and no other thread
// touched: not one whose name only starts like the renderer's, not the caller.
TEST(PlatformThreads, EachRendererThreadGetsACoreOfItsOwn)
{
    const cpu_set_t usable = TEST_thread_cores(0);
    const int cores = CPU_COUNT(&usable);
    std::vector<std::unique_ptr<TestNamedThread>> raster;
    for (int n = 0; n <= cores; ++n)   // one more than the cores: the last shares the first's
        raster.push_back(std::make_unique<TestNamedThread>("llvmpipe-" + std::to_string(n)));
    const char* others[] = {"llvmpipe-", "llvmpipe-1x", "llvmpipe-+1", "llvmpipe- 1",
                            "llvmpipe-cs", "sound", "xllvmpipe-0"};
    std::vector<std::unique_ptr<TestNamedThread>> bystanders;
    for (const char* name : others)
        bystanders.push_back(std::make_unique<TestNamedThread>(name));

    const int placed = PLATFORM_spread_renderer_threads();

    if (cores < 2) {
        // One core: nothing to spread over.
        EXPECT_EQ(placed, 0);
        for (const auto& t : raster)
            EXPECT_TRUE(same_cores(TEST_thread_cores(t->tid()), usable));
        return;
    }
    EXPECT_EQ(placed, cores + 1);
    for (int n = 0; n <= cores; ++n) {
        const int core = TEST_nth_core(usable, n % cores);
        EXPECT_TRUE(same_cores(TEST_thread_cores(raster[n]->tid()), TEST_one_core(core)))
            << "llvmpipe-" << n << " should run on core " << core << " alone";
    }
    for (std::size_t i = 0; i < bystanders.size(); ++i)
        EXPECT_TRUE(same_cores(TEST_thread_cores(bystanders[i]->tid()), usable)) << others[i];
    EXPECT_TRUE(same_cores(TEST_thread_cores(0), usable)) << "the calling thread";
}

// Fewer rasterizing threads than cores: pinned, they would leave cores out, and every copy
// of the game would crowd onto the same first ones.
TEST(PlatformThreads, FewerRendererThreadsThanCoresAreLeftWhereTheyMayRun)
{
    const cpu_set_t usable = TEST_thread_cores(0);
    const int cores = CPU_COUNT(&usable);
    if (cores < 2)
        GTEST_SKIP() << "one core: no fewer threads than cores to start";
    std::vector<std::unique_ptr<TestNamedThread>> raster;
    for (int n = 0; n < cores - 1; ++n)
        raster.push_back(std::make_unique<TestNamedThread>("llvmpipe-" + std::to_string(n)));

    EXPECT_EQ(PLATFORM_spread_renderer_threads(), 0);
    for (const auto& t : raster)
        EXPECT_TRUE(same_cores(TEST_thread_cores(t->tid()), usable));
}
#endif
