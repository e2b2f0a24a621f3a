// This process's threads as the scheduler sees them (Linux): their names, the cores each
// may run on, and threads named as a test likes, for the code that places threads on cores.
#pragma once
#include <sched.h>
#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TEST_THREAD {
    pid_t tid;
    std::string name;
};

// Every thread of this process with its name, as /proc gives them.
std::vector<TEST_THREAD> TEST_threads();

// The cores thread `tid` may run on (0: the calling thread).
cpu_set_t TEST_thread_cores(pid_t tid);

// The kth of the cores in `set`, counting from 0; -1 past the last.
int TEST_nth_core(const cpu_set_t& set, int k);

// A set of just this core.
cpu_set_t TEST_one_core(int core);

// A thread that takes `name` (at most 15 bytes) and then waits until it is destroyed.
class TestNamedThread {
public:
    explicit TestNamedThread(const std::string& name);
    ~TestNamedThread();
    TestNamedThread(const TestNamedThread&) = delete;
    TestNamedThread& operator=(const TestNamedThread&) = delete;
    pid_t tid() const { return tid_; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    pid_t tid_ = 0;
    bool release_ = false;
    std::thread thread_;
};
