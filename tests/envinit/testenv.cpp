// Linked into every test program: tells the tests where the sources, the run folder and the
// build folder are, unless the caller already said so; and in a sanitizer build, looks for
// leaks once the tests are over.
#include <gtest/gtest.h>

#include <cstdlib>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {
// Sets a variable the caller has not set already.
void default_env(const char* name, const char* value)
{
#ifdef _WIN32
    if (std::getenv(name) == nullptr)
        _putenv_s(name, value);
#else
    setenv(name, value, 0);
#endif
}

struct TestEnv {
    TestEnv()
    {
        default_env("PLUMQUIST_SOURCE_DIR", PLUMQUIST_SOURCE_DIR_DEFAULT);
        default_env("PLUMQUIST_RUN_DIR", PLUMQUIST_RUN_DIR_DEFAULT);
        default_env("PLUMQUIST_BUILD_DIR", PLUMQUIST_BUILD_DIR_DEFAULT);
    }
} test_env;

#if defined(__SANITIZE_ADDRESS__)
// The check runs before exit, where Allegro closes the display and the GL driver is
// unloaded: the driver's own leaks could then no longer be named, nor told from ours.
struct LeakCheck : testing::Environment {
    void TearDown() override { __lsan_do_leak_check(); }
};
testing::Environment* const leak_check = testing::AddGlobalTestEnvironment(new LeakCheck);
#endif
} // namespace
