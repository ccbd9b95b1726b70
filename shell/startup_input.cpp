// Opening and closing the input the game reads from start-up on.
#include "shell/startup_input.h"

#include <cstdlib>

#include "platform/input.h"
#include "platform/input_device.h"
#include "platform/log.h"
#include "ui/control_bindings.h"
#include "ui/widget.h"
#include "shell/shell_state.h"

void open_startup_input(window_state* window) {
  shell_state.cursor_axes[0] = axis_open(window, "cursor-x");
  shell_state.cursor_axes[1] = axis_open(window, "cursor-y");
  for (int i = 0; i < control_binding_count; i++) {
    menu_binding& b = control_bindings[i];
    b.key_code = 0;
    // The config reader has refused names no input can have; what is left
    // names a device input whose device is not here now. The binding stays
    // for the run the device is back, so say what this run lacks.
    if (b.key_name && b.key_name[0] && !input_code_from_name(window, &b.key_code, b.key_name)) {
      b.key_code = 0;
      log_printf("config: %s=(k)%s: no such input attached; the control has no key this run, the binding is kept\n",
                 control_binding_keys[i], b.key_name);
    }
    if (b.axis_name && b.axis_name[0] && !b.axis) {
      b.axis = axis_open(window, b.axis_name);
      if (!b.axis)
        log_printf("config: %s=%s: no such axis attached; the control has no axis this run, the binding is kept\n",
                   control_binding_keys[i], b.axis_name);
    }
  }
  menu_keys_name(window);
}

static void close_axis(axis_handle*& axis) {
  if (!axis) return;
  axis_close(axis);
  std::free(axis);
  axis = nullptr;
}

void close_startup_input() {
  for (axis_handle*& axis : shell_state.cursor_axes) close_axis(axis);
  for (menu_binding& b : control_bindings) close_axis(b.axis);
}
