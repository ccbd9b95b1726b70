// The one way an image reader or writer says no: a log line naming the file,
// and the reason kept for tools that report it themselves.
#include <cstdarg>
#include <cstdio>

#include "assets/image.h"
#include "platform/log.h"

// Room for what the file layer says of a failed write, whole.
static char last_refusal[4800];
static int last_refusal_said;

int image_refuse(int writing, const char* name, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(last_refusal, sizeof last_refusal, format, args);
  va_end(args);
  last_refusal_said = 0;
  log_printf("Can't %s image '%.900s': %s\n", writing ? "write" : "read", name ? name : "(stream)",
             last_refusal);
  return 0;
}

void image_refusal_said(const char* text) {
  std::snprintf(last_refusal, sizeof last_refusal, "%s", text);
  last_refusal_said = 1;
}

const char* image_last_refusal() { return last_refusal; }

int image_last_refusal_said() { return last_refusal_said; }
