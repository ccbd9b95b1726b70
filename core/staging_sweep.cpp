// Finding the staging files that writers killed or crashed before their
// rename left beside a file, and clearing them.
#include "core/staging_sweep.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

// The process id in a staging name's tail ("12345-6.new"), or 0 when the
// tail is not one.
static long staging_owner(const char* tail) {
  long pid = 0;
  const char* p = tail;
  for (; *p >= '0' && *p <= '9' && pid < 100000000; ++p) pid = pid * 10 + (*p - '0');
  if (p == tail || *p++ != '-' || !(*p >= '0' && *p <= '9')) return 0;
  while (*p >= '0' && *p <= '9') ++p;
  return std::strcmp(p, ".new") == 0 ? pid : 0;
}

void staging_files_stranded(const char* path, void (*found)(const char* staged, void* context), void* context) {
  const char* slash = std::strrchr(path, '/');
  const std::string folder = slash ? std::string(path, static_cast<size_t>(slash - path + 1)) : std::string("./");
  const std::string prefix = std::string(slash ? slash + 1 : path) + ".";
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  std::vector<std::string> left;
  while (const dirent* e = ::readdir(d)) {
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
    const long pid = staging_owner(e->d_name + prefix.size());
    // A writer that still runs (or runs as another user) keeps its file.
    if (pid <= 0 || pid == static_cast<long>(::getpid()) || ::kill(static_cast<pid_t>(pid), 0) == 0 ||
        errno == EPERM)
      continue;
    left.push_back(folder + e->d_name);
  }
  ::closedir(d);
  std::sort(left.begin(), left.end());
  for (const std::string& staged : left) found(staged.c_str(), context);
}

static void remove_stranded(const char* staged, void*) { ::unlink(staged); }

void staging_files_remove_stranded(const char* path) { staging_files_stranded(path, remove_stranded, nullptr); }
