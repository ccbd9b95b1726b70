// Test support: the platform log in a file of the running test's own.
#include "platform/test_support_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/log.h"
#include "testing/test_env.h"

static std::string g_log_path;

std::string test_log_begin() {
  g_log_path = std::string(test_root()) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
  // The log opens its file at the first line written: a case that logs
  // nothing must not read an earlier case's file.
  std::remove(g_log_path.c_str());
  setenv("PAVO_LOGFILE", g_log_path.c_str(), 1);
  log_reset_for_tests();
  return g_log_path;
}

std::string test_log_text() {
  log_close();
  return test_read_file(g_log_path);
}

void test_log_end() {
  log_reset_for_tests();
  unsetenv("PAVO_LOGFILE");
}
