// Scripted random numbers for a test linked with "// WRAP: rand": rand() hands out the queued
// values first, then what the real generator gives. A test that uses the queue links the
// shared __wrap_rand in with it.
#pragma once
#include <deque>

extern std::deque<int> TEST_rand_script;
