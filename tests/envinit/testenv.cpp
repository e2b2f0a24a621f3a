// Linked into every test program: tells the tests where the sources, the run folder and the
// build folder are, unless the caller already said so; gives the program a scratch home of
// its own; and in a sanitizer build, looks for leaks once the tests are over.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <allegro.h>
#include <dlfcn.h>
#include <link.h>
#include <sanitizer/lsan_interface.h>
#include <cstring>
#endif

namespace {
// Sets a variable; one already set stays unless `overwrite`.
void set_env(const char* name, const std::string& value, bool overwrite)
{
    if (!overwrite && std::getenv(name) != nullptr)
        return;
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

// A new empty folder under the system's temporary folder; exits when none can be made.
std::string make_scratch_home()
{
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    for (unsigned attempt = 0; !ec && attempt < 1000; ++attempt) {
        const std::filesystem::path dir =
            base / ("plumquist-home-" + std::to_string(getpid()) + "-" + std::to_string(attempt));
        if (std::filesystem::create_directory(dir, ec))
            return dir.string();
    }
    // Never fall back on the real home: a test that cannot be hermetic does not run.
    std::perror("test environment: no scratch home could be made");
    std::exit(1);
}

// Nothing in the developer's home may change a result (a "digi_card = 0" in ~/.allegrorc
// silences Allegro; a save there changes the menu) and nothing is written there: HOME and
// USERPROFILE name an empty folder made for this process and removed at its end. The
// libraries' caches (Mesa's compiled shaders) go to one folder of the build, shared by the
// suite, so each program need not compile them again.
struct TestEnv {
    std::string home;
    long owner = getpid();
    TestEnv()
    {
        set_env("PLUMQUIST_SOURCE_DIR", PLUMQUIST_SOURCE_DIR_DEFAULT, false);
        set_env("PLUMQUIST_RUN_DIR", PLUMQUIST_RUN_DIR_DEFAULT, false);
        set_env("PLUMQUIST_BUILD_DIR", PLUMQUIST_BUILD_DIR_DEFAULT, false);
        home = make_scratch_home();
        set_env("HOME", home, true);
        set_env("USERPROFILE", home, true);
        set_env("XDG_CONFIG_HOME", home + "/.config", true);
        set_env("XDG_DATA_HOME", home + "/.local/share", true);
        set_env("XDG_CACHE_HOME", std::string(std::getenv("PLUMQUIST_BUILD_DIR")) + "/test-cache", true);
    }
    ~TestEnv()
    {
        if (getpid() != owner)
            return;   // a forked child leaving through exit()
        std::error_code ec;
        std::filesystem::permissions(home, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(home, ec);
    }
} test_env;

#if defined(__SANITIZE_ADDRESS__)
// The leak check stops every thread of the process with ptrace and reads their stacks and
// thread-local blocks. Run while Allegro's input thread, the renderer's worker threads and
// its shader-cache writer were alive, it crashed now and then at random ("Tracer caught
// signal 11"). So it runs at a quiet point instead: after Allegro has been shut down, which
// closes the display (ending the renderer's threads with it) and stops Allegro's own threads,
// so only this thread is left. The GL driver would be unloaded with the display, and its
// leaks could then no longer be named (nor suppressed by name): every loaded driver is held
// open first.
int leakcheck_hold_driver(dl_phdr_info* info, size_t, void*)
{
    if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "/dri/") != nullptr)
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD);   // one more reference, never dropped
    return 0;
}
struct LeakCheck : testing::Environment {
    void TearDown() override
    {
        dl_iterate_phdr(leakcheck_hold_driver, nullptr);
        allegro_exit();
        __lsan_do_leak_check();
    }
};
testing::Environment* const leak_check = testing::AddGlobalTestEnvironment(new LeakCheck);
#endif
} // namespace
