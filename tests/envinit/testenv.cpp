// Linked into every test program: tells the tests where the sources, the run folder and the
// build folder are, unless the caller already said so.
#include <cstdlib>

namespace {
struct TestEnv {
    TestEnv()
    {
        setenv("PLUMQUIST_SOURCE_DIR", PLUMQUIST_SOURCE_DIR_DEFAULT, 0);
        setenv("PLUMQUIST_RUN_DIR", PLUMQUIST_RUN_DIR_DEFAULT, 0);
        setenv("PLUMQUIST_BUILD_DIR", PLUMQUIST_BUILD_DIR_DEFAULT, 0);
    }
} test_env;
} // namespace
