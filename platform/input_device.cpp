// Input devices: ids and names, the cursor device, opening and reading axes.
#include "platform/input_device.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/input_names.h"
#include "platform/log.h"
#include "platform/os/os_mouse.h"
#include "platform/window_state.h"

namespace {

const char* const cursor_name = "cursor";

// Opening and enabling events always succeed for the cursor. It has no buttons, so polling and
// closing do nothing.
int cursor_accept(input_device*) { return 1; }
void cursor_nothing(input_device*) {}
void cursor_destroy(input_device* device) { std::free(device); }

// Client pixels: negative, or past the client size, while the pointer is
// outside the window. 0 when the pointer is not known.
int cursor_position(input_device* device, int xy[2]) {
  // Without a window handle no position is known, so cursor axes read 0 until the window exists.
  return device->window->handle && os_mouse_client_position(device->window->handle, &xy[0], &xy[1]);
}

int cursor_read_axis(input_device* device, int index) {
  int xy[2] = {0, 0};
  // index 0 is x and 1 is y. It is not checked here; axis_open has already limited it to the
  // cursor's axis_count of 2.
  return cursor_position(device, xy) ? xy[index] : 0;
}

const input_device_ops cursor_ops = {cursor_accept,    cursor_accept,  cursor_nothing,
                                     cursor_read_axis, cursor_nothing, cursor_destroy};

input_device* find_in(const input_device* first, const char* name) {
  for (const input_device* d = first; d; d = d->next)
    if (std::strcmp(d->name, name) == 0) return const_cast<input_device*>(d);
  return nullptr;
}

void add_cursor_device(window_state* window) {
  input_device* d = static_cast<input_device*>(std::calloc(1, sizeof(input_device)));
  if (!d) {
    log_printf("Out of memory\n");
    return;
  }
  d->window = window;
  d->name = cursor_name;
  d->id = input_device_id(window->devices, cursor_name);
  d->axis_count = 2;
  d->ops = &cursor_ops;
  // New devices go at the head of the list, so a device added later is found before earlier ones.
  d->next = window->devices;
  window->devices = d;
}

}  // namespace

void input_cursor_device_add(window_state* window) {
  add_cursor_device(window);
  alias_add_stock(stock_aliases_cursor);
}

void input_devices_poll(input_device* first) {
  for (input_device* d = first; d; d = d->next)
    if (d->events_enabled) d->ops->poll(d);
}

void input_devices_close(window_state* window) {
  input_device* d = window->devices;
  // The window's list is emptied first. The loop then walks the detached chain and reads next
  // before destroy frees each node.
  window->devices = nullptr;
  while (d) {
    input_device* next = d->next;
    // Axes still open at this point cause a single close, whatever their count.
    if (d->open_axes > 0) {
      d->open_axes = 0;
      d->ops->close(d);
    }
    d->ops->destroy(d);
    d = next;
  }
}

input_device* input_device_by_name(window_state* window, const char* name) { return find_in(window->devices, name); }

input_device* input_device_by_id(window_state* window, unsigned id) {
  for (input_device* d = window->devices; d; d = d->next)
    if (d->id == id) return d;
  return nullptr;
}

// The base id hashes the name. Bytes at even positions are summed into s0 and bytes at odd
// positions into s1, then combined, kept to 15 bits and shifted left 16. For example, "ab" gives
// s0 97 and s1 98, so (97 + 25088) & 0x7FFF = 0x6261 and the id is 0x62610000.
unsigned input_device_id(const input_device* first, const char* name) {
  unsigned s0 = 0, s1 = 0;
  for (size_t i = 0; name[i]; ++i) {
    const unsigned char ch = static_cast<unsigned char>(name[i]);
    if (i % 2 == 0)
      s0 = (s0 + ch) & 0xFFFF;
    else
      s1 = (s1 + ch) & 0xFF;
  }
  unsigned id = ((s0 + 256 * s1) & 0x7FFF) << 16;
  // On a collision, or a zero id, the next id is tried, wrapping within the 15 bits. A successful
  // result is therefore never 0, and 0 is returned only when every try was taken.
  for (int tries = 0; tries < 65535; ++tries) {
    bool taken = id == 0;
    for (const input_device* d = first; d && !taken; d = d->next) taken = d->id == id;
    if (!taken) return id;
    id = (id + 0x10000) & 0x7FFF0000;
  }
  return 0;
}

void input_device_make_name(const input_device* first, const char* instance_name, char* out) {
  // Names are read back by the axis and button parsers, which stop at a dot
  // or a space and take at most 63 characters: keep names within that.
  int n = 0;
  // Spaces and dots are dropped, and the name is cut at device_name_max characters.
  for (const char* p = instance_name; *p && n < device_name_max; ++p)
    if (*p != ' ' && *p != '.') out[n++] = *p;
  out[n] = '\0';
  // Each suffix is written at the same offset, replacing the previous one, until no device has the
  // name: a second "Pad" becomes "Pad#2".
  for (int suffix = 2; find_in(first, out); ++suffix) std::snprintf(out + n, 12, "#%d", suffix);
}

// The device name and axis index of an axis name or alias; 0 when it has
// neither form.
static int parse_axis_name(const char* name, char device_name[64], int* index) {
  const char* target = alias_lookup(name);
  if (target == name && alias_stock_target(name)) target = alias_stock_target(name);
  return std::sscanf(target, "%63[^.].axis[%d]", device_name, index) == 2 ||
         std::sscanf(target, "%63s axis %d", device_name, index) == 2;
}

const char* axis_name_refusal(const char* name) {
  char device_name[64];
  int index = -1;
  if (!parse_axis_name(name, device_name, &index)) return "not an axis name (DEVICE.axis[N] or DEVICE axis N)";
  // Only the form and range are checked here, not any attached device or its real axis count.
  if (index < 0 || index >= device_axes_max) {
    static char said[96];
    std::snprintf(said, sizeof said, "axis %d is outside the 0 to %d a device can have", index, device_axes_max - 1);
    return said;
  }
  return nullptr;
}

axis_handle* axis_open(window_state* window, const char* name) {
  char device_name[64];
  int index = -1;
  if (!parse_axis_name(name, device_name, &index)) return nullptr;
  if (index < 0) return nullptr;
  input_device* d = input_device_by_name(window, device_name);
  // Unlike axis_name_refusal, opening needs the device attached now, with that axis.
  if (!d || index >= d->axis_count) return nullptr;
  axis_handle* handle = static_cast<axis_handle*>(std::malloc(sizeof(axis_handle)));
  if (!handle) return nullptr;
  handle->device = d;
  handle->index = index;
  // The device is opened only for its first open axis. A failed open frees the handle and leaves
  // open_axes unchanged.
  if (d->open_axes == 0 && !d->ops->open(d)) {
    std::free(handle);
    return nullptr;
  }
  ++d->open_axes;
  return handle;
}

int axis_read(axis_handle* handle) { return handle->device->ops->read_axis(handle->device, handle->index); }

void axis_read_pair(axis_handle* first, axis_handle* second, int* first_value, int* second_value) {
  // Two cursor axes are read from one position query, so x and y describe the same moment.
  if (first->device == second->device && first->device->ops == &cursor_ops) {
    int xy[2] = {0, 0};
    cursor_position(first->device, xy);
    *first_value = xy[first->index];
    *second_value = xy[second->index];
    return;
  }
  *first_value = axis_read(first);
  *second_value = axis_read(second);
}

void axis_close(axis_handle* handle) {
  input_device* d = handle->device;
  // The device closes when its last open axis closes, and the count is then reset to 0 so it never
  // stays negative.
  if (--d->open_axes <= 0) {
    d->ops->close(d);
    d->open_axes = 0;
  }
}
