// Linked into every test program: tells the tests where the sources, the run folder and the
// build folder are, unless the caller already said so; and in a sanitizer build, looks for
// leaks once the tests are over.
#include <gtest/gtest.h>

#include <cstdlib>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {
struct TestEnv {
    TestEnv()
    {
        setenv("PLUMQUIST_SOURCE_DIR", PLUMQUIST_SOURCE_DIR_DEFAULT, 0);
        setenv("PLUMQUIST_RUN_DIR", PLUMQUIST_RUN_DIR_DEFAULT, 0);
        setenv("PLUMQUIST_BUILD_DIR", PLUMQUIST_BUILD_DIR_DEFAULT, 0);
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
