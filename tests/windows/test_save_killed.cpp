// The save ended at any moment, on Windows: a child process of this program saves over and
// over into a profile folder named in CJK, and is ended by TerminateProcess at a random
// moment, a few hundred times (PLUMQUIST_KILL_ROUNDS, default 200). The save file must
// always hold the old or the new three bytes, never nothing and never a mix.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "common.h"
#include "platform.h"
#include "unlocks.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* CHILD_FLAG = "--save-forever";

// Each save writes one value three times, counting 1 to 250 and round again.
int save_forever()
{
    COMMON_read_profile_path();
    for (unsigned v = 1;; v = v % 250 + 1) {
        unlockables = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v)};
        UNLOCKED_save();
    }
}

std::string file_bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Three equal bytes from 1 to 250: what some save wrote whole.
bool whole_save(const std::string& b)
{
    return b.size() == 3 && b[0] == b[1] && b[1] == b[2] && static_cast<unsigned char>(b[0]) >= 1 &&
           static_cast<unsigned char>(b[0]) <= 250;
}

// Starts the saving child. Under Wine, starting a process right after one was ended has
// failed once in a few thousand rounds (CI saw it at round 46 of 200) while nothing was
// wrong with the save; what is on trial here is the save, so a failed start is tried again a
// few times, each failure's code printed, and only a start that keeps failing fails the test.
bool start_child(const std::wstring& cmd, PROCESS_INFORMATION* pi, int* retries)
{
    constexpr int ATTEMPTS = 10;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        std::wstring line = cmd;
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, pi))
            return true;
        std::printf("starting the child failed (error %lu); trying again\n", GetLastError());
        ++*retries;
        Sleep(200);
    }
    return false;
}

} // namespace

TEST(SaveKilled, FileIsAlwaysTheOldOrTheNewBytes)
{
    const char* rounds_env = std::getenv("PLUMQUIST_KILL_ROUNDS");
    const int rounds = rounds_env ? std::atoi(rounds_env) : 200;
    const fs::path root = fs::temp_directory_path() / ("plumquist-kill-" + std::to_string(PLATFORM_process_id()));
    const fs::path home = root / fs::u8path("\xe5\xb1\xb1\xe7\x94\xb0");
    fs::remove_all(root);
    fs::create_directories(home);
    const fs::path save = home / ".plumquist_unlocked";
    ASSERT_TRUE(SetEnvironmentVariableW(L"USERPROFILE", home.wstring().c_str()));

    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring cmd = L"\"" + std::wstring(self) + L"\" --save-forever";

    std::mt19937 rng(12345);
    int left_temporary = 0, saved_before_kill = 0, start_retries = 0;
    for (int r = 0; r < rounds; ++r) {
        const std::string before = file_bytes(save);
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(start_child(cmd, &pi, &start_retries)) << "round " << r;
        // Once the child is saving (the bytes changed), end it a random moment later.
        for (int i = 0; i < 5000 && file_bytes(save) == before; ++i)
            Sleep(1);
        if (file_bytes(save) != before)
            ++saved_before_kill;
        Sleep(rng() % 4);
        TerminateProcess(pi.hProcess, 9);
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);

        const std::string after = file_bytes(save);
        ASSERT_TRUE(whole_save(after)) << "round " << r << ": " << after.size() << " bytes";
        if (std::distance(fs::directory_iterator(home), fs::directory_iterator()) > 1)
            ++left_temporary;
    }
    std::printf("%d rounds: the child had saved before %d kills; %d kills left a temporary file behind "
                "(ended mid-save); %d starts were tried again\n", rounds, saved_before_kill, left_temporary,
                start_retries);
    // The kills must have landed while saves ran, or the rounds proved nothing.
    EXPECT_GT(saved_before_kill, rounds / 2);
    fs::remove_all(root);
}

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], CHILD_FLAG) == 0)
        return save_forever();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
