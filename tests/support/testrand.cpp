// The scripted random source. Kept in its own file: only the programs that wrap rand (and so
// use the queue) may link it, since it needs the linker's __real_rand.
#include "testrand.h"

std::deque<int> TEST_rand_script;

extern "C" int __real_rand();
extern "C" int __wrap_rand();

extern "C" int __wrap_rand()
{
    if (TEST_rand_script.empty())
        return __real_rand();
    const int v = TEST_rand_script.front();
    TEST_rand_script.pop_front();
    return v;
}
