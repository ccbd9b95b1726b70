// Support functions for replacing per-user files in one step.
#include "core/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/file.h"
#include "core/staging_sweep.h"
#include "core/memory.h"
#include "core/message_ring.h"

file_replace_ops_table file_replace_ops = {::write, ::fsync, ::close};
char file_replace_failure[file_replace_failure_bytes];

// Says on the console why a replacement failed, and keeps it for callers
// that have no console to show.
static void failed(const char* format, ...) BK_PRINTF_LIKE(1, 2);
static void failed(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(file_replace_failure, sizeof file_replace_failure, format, args);
  va_end(args);
  console_failure("%s", file_replace_failure);
}

static char* with_suffix(const char* path, const char* suffix) {
  const size_t a = std::strlen(path), b = std::strlen(suffix);
  char* out = static_cast<char*>(check_malloc(a + b + 1));
  if (!out) return nullptr;
  std::memcpy(out, path, a);
  std::memcpy(out + a, suffix, b + 1);
  return out;
}

static unsigned staging_counter;

int staging_file_create(const char* path, char** staged) {
  *staged = nullptr;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    staging_name_tail(static_cast<long>(::getpid()), staging_counter++, suffix, sizeof suffix);
    char* name = with_suffix(path, suffix);
    if (!name) {
      errno = ENOMEM;
      return -1;
    }
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      *staged = name;
      return fd;
    }
    const int error = errno;
    check_free(name);
    errno = error;
    // One left by an earlier process of the same number: take the next.
    if (error != EEXIST) return -1;
  }
  return -1;
}

// Writes the bytes to a staging file of its own beside path and flushes
// them to the disk. Its path (caller frees), or null after a console line
// naming what failed, with nothing left behind.
static char* write_staged(const char* shown, const char* path, const char* bytes, size_t size, int folder_error) {
  char* staged = nullptr;
  const int fd = staging_file_create(path, &staged);
  if (fd < 0) {
    // A folder that could not be made is the cause; its absence only
    // follows from it.
    if (errno == ENOENT && folder_error)
      failed("Can't write '%s': its folder can't be made: %s", shown, std::strerror(folder_error));
    else
      failed("Can't write '%s': %s", shown, std::strerror(errno));
    return nullptr;
  }
  int ok = 1;
  size_t done = 0;
  while (ok && done < size) {
    const ssize_t n = file_replace_ops.write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed("Can't write '%s': %s", shown, n < 0 ? std::strerror(errno) : "nothing written");
      ok = 0;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (ok && file_replace_ops.fsync(fd) != 0) {
    failed("Can't write '%s': %s", shown, std::strerror(errno));
    ok = 0;
  }
  if (file_replace_ops.close(fd) != 0 && ok) {
    failed("Can't write '%s': %s", shown, std::strerror(errno));
    ok = 0;
  }
  if (!ok) {
    ::unlink(staged);
    check_free(staged);
    return nullptr;
  }
  return staged;
}

// The whole file at path into a new buffer (caller frees), or null when
// it cannot be read. A missing file gives null with *missing set.
static char* read_whole_file(const char* path, size_t* size, int* missing) {
  *missing = 0;
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) {
    *missing = errno == ENOENT;
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size < 0) {
    ::close(fd);
    return nullptr;
  }
  const size_t want = static_cast<size_t>(st.st_size);
  char* buffer = static_cast<char*>(check_malloc(want + 1));
  size_t got = 0;
  while (buffer && got < want) {
    const ssize_t n = ::read(fd, buffer + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (!buffer || got != want) {
    check_free(buffer);
    return nullptr;
  }
  *size = got;
  return buffer;
}

// Copies the file at path to path~, through a temporary file so that a
// failure never spoils the backup already there either. 1 when there was
// nothing to copy.
static int copy_to_backup(const char* shown, const char* path) {
  size_t size = 0;
  int missing = 0;
  char* old = read_whole_file(path, &size, &missing);
  if (!old) {
    if (missing) return 1;
    failed("Can't back up '%s': %s", shown, std::strerror(errno ? errno : EIO));
    return 0;
  }
  char* backup = with_suffix(path, "~");
  char* staged = backup ? write_staged(shown, backup, old, size, 0) : nullptr;
  int ok = staged != nullptr;
  if (ok && std::rename(staged, backup) != 0) {
    failed("Can't back up '%s': %s", shown, std::strerror(errno));
    ::unlink(staged);
    ok = 0;
  }
  check_free(old);
  check_free(backup);
  check_free(staged);
  return ok;
}


int file_replace(const char* name, const char* bytes, size_t size, int keep_backup) {
  if (!name) return 0;
  const char* shown = name[0] == '@' ? name + 1 : name;
  char* path = home_file_path(name);
  if (!path) {
    const char* home = user_folder();
    if (!home)
      failed("Can't write %s: no per-user folder", shown);
    else if (std::strlen(home) + std::strlen(shown) > home_path_max)
      failed("Can't write '%s%s': its path is %zu bytes long, over the %d the game takes", home, shown,
             std::strlen(home) + std::strlen(shown), static_cast<int>(home_path_max));
    else
      failed("Can't write %s: not a name in the per-user folder", shown);
    return 0;
  }
  // From here on the messages name the file where it is: a per-user
  // folder can be anywhere XDG_DATA_HOME points.
  shown = path;
  const int folder_error = make_parent_folders(path);
  char* staged = write_staged(shown, path, bytes, size, folder_error);
  int ok = staged != nullptr;
  if (ok && keep_backup) ok = copy_to_backup(shown, path);
  if (ok && std::rename(staged, path) != 0) {
    failed("Can't write '%s': %s", shown, std::strerror(errno));
    ok = 0;
  }
  if (!ok && staged) ::unlink(staged);
  check_free(staged);
  if (ok) {
    // What a killed writer of this file left behind goes now that a whole
    // file stands in its place.
    staging_files_remove_stranded(path);
    if (keep_backup) {
      char* backup = with_suffix(path, "~");
      if (backup) staging_files_remove_stranded(backup);
      check_free(backup);
    }
  }
  if (ok) {
    // The rename itself only lasts once the folder is on the disk too.
    char* slash = std::strrchr(path, '/');
    if (slash) {
      slash[1] = 0;
      const int dir = ::open(path, O_RDONLY | O_DIRECTORY);
      if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
      }
    }
  }
  check_free(path);
  return ok;
}
