#pragma once
// The platform log caught in a file of the running test's own, for tests
// that check what the game logs.
#include <string>

// Points the platform log at a fresh file named for the running test and
// starts it anew; returns the file's path.
std::string test_log_begin();
// Closes the log and returns everything written to it since test_log_begin.
std::string test_log_text();
// Resets the log and forgets the file, so the next test starts clean.
void test_log_end();
