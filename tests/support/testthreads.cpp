/*
 * Lists this process's threads and reads or builds sets of cores. TestNamedThread supplies a live
 * thread to place: it publishes tid_ under mutex_, the constructor waits for that, and the
 * destructor sets release_, wakes it and joins.
 */
#include "testthreads.h"

#include <dirent.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

std::vector<TEST_THREAD> TEST_threads()
{
    std::vector<TEST_THREAD> threads;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr)
        return threads;
    while (const dirent* entry = readdir(dir)) {
        const long tid = std::strtol(entry->d_name, nullptr, 10);
        // The entries "." and ".." parse as 0 and are dropped here.
        if (tid <= 0)
            continue;
        std::ifstream comm("/proc/self/task/" + std::string(entry->d_name) + "/comm");
        std::string name;
        std::getline(comm, name);
        threads.push_back(TEST_THREAD{static_cast<pid_t>(tid), name});
    }
    closedir(dir);
    return threads;
}

cpu_set_t TEST_thread_cores(pid_t tid)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(tid, sizeof set, &set);
    return set;
}

int TEST_nth_core(const cpu_set_t& set, int k)
{
    // k falls only on cores in the set: with {2, 5} and k = 1, core 2 lowers it to 0 and 5 is
    // returned.
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &set) && k-- == 0)
            return core;
    return -1;
}

cpu_set_t TEST_one_core(int core)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    return set;
}

// thread_ is declared last, so the mutex, condition and flags exist before the thread starts using
// them.
TestNamedThread::TestNamedThread(const std::string& name)
    : thread_([this, name] {
          pthread_setname_np(pthread_self(), name.c_str());
          std::unique_lock<std::mutex> lock(mutex_);
          tid_ = gettid();
          changed_.notify_all();
          changed_.wait(lock, [this] { return release_; });
      })
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return tid_ != 0; });
}

TestNamedThread::~TestNamedThread()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        release_ = true;
    }
    changed_.notify_all();
    thread_.join();
}
