// Track scripts: their bytes looked over and compiled as bkdata check does, then run in a heap of their
// own under a short budget, as the game's loader would run them (without
// the natives, which reach into a loaded track).
#include <string>

#include "fuzz/fuzz_target.h"
#include "script/script_host.h"

BK_FUZZ_TARGET(script) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  char error[script_error_bytes];
  // The check's first look at the bytes (a NUL, bytes that are no UTF-8)
  // sees everything the file holds, NULs included; NULs that only end the
  // file end the text, for the check and the loader alike.
  if (!script_compile_check(text.data(), text.size(), "frills.js", error)) return 0;
  script_host* host = script_host_create();
  if (!host) return 0;
  script_set_budget(host, 20);
  int nul_line = 0;
  const int ran = script_eval_text(host, text.data(), script_text_size(text.data(), text.size(), &nul_line), "eval");
  script_set_budget(host, 20);
  script_call(host, "bk.tic_handler_", "128", nullptr);
  script_host_destroy(host);
  return ran;
}
