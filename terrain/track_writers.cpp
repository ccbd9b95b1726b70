// The track files the editor saves: billboards, statues and timing gates,
// written into track_source.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/file.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "core/stream.h"
#include "terrain/start_gate_defaults.h"
#include "terrain/terrain_files.h"
#include "terrain/track.h"
#include "terrain/track_objects.h"

namespace {

// Adds two to the two lengths, one for the slash and one for the terminator; for example, "t" and
// "statues" give 10 bytes for "t/statues" and its NUL. The caller frees the result.
char* source_path(const char* file) {
  const size_t n = std::strlen(track_source) + std::strlen(file) + 2;
  char* path = (char*)xmalloc(n);
  std::snprintf(path, n, "%s/%s", track_source, file);
  return path;
}

stream* open_for_writing(const char* file) {
  char* path = source_path(file);
  stream* s = stream_open(path, "wb");
  // errno is read right after the open, before the path is freed, so the reported reason is that
  // of the failed open.
  const int why = errno;
  check_free(path);
  if (!s) {
    char* whole = track_file_whole_path(track_source, file);
    console_failure("Can't open '%s': %s", whole, std::strerror(why));
    check_free(whole);
  }
  // On failure the reason is already on the console, so callers only return 0.
  return s;
}

// Closes the file and names the reason of a failed write: a full disk
// often shows only when the last buffer goes out at the close.
int finish_writing(stream* s, const char* file, int ok) {
  // When a write already failed, its errno is kept and the close cannot replace it; a close error
  // counts only when every write went through.
  int why = ok ? 0 : errno;
  if (stream_close_file(s) != 0 && ok) {
    why = errno;
    ok = 0;
  }
  check_free(s);
  if (!ok) {
    char* whole = track_file_whole_path(track_source, file);
    // A failure with errno still 0 is reported as a plain "write failed".
    console_failure("Error writing '%s': %s", whole, why ? std::strerror(why) : "write failed");
    check_free(whole);
  }
  return ok;
}

// Missing names are written as the word "null", so each line keeps all of its name fields.
const char* name_or_null(const char* name) { return name ? name : "null"; }

}  // namespace

int write_billboards() {
  stream* s = open_for_writing("billboards");
  if (!s) return 0;
  int ok = 1;
  // A table with no data counts as empty, so the file is still made, with no lines.
  const int32_t count = billboards.data ? (int32_t)billboards.count : 0;
  // Entries below first_file_billboard are skipped. The loop stops at the first failed write, and
  // finish_writing reports it.
  for (int32_t i = first_file_billboard; i < count && ok; i++) {
    const billboard* b = billboard_at(i);
    if (!b->texture_name) continue;
    // As made in the file or the editor, not as a track script shows it.
    const script_changes* c = &b->script;
    uint8_t colour[4];
    authored_colour(c, b->colour, colour);
    ok = stream_printf(s, "[%f %f %f] %f %f ", authored_value(c, script_slot_billboard_x, b->x), b->height_offset,
                       authored_value(c, script_slot_billboard_z, b->z),
                       authored_value(c, script_slot_billboard_size, b->size), b->aspect) > 0;
    // Pure white writes the texture name alone. Any other colour is prefixed as "#rrggbb#"; for
    // example, 255,128,0 gives "#ff8000#name".
    if (colour[0] == 255 && colour[1] == 255 && colour[2] == 255)
      ok = ok && stream_printf(s, "%s\n", b->texture_name) > 0;
    else
      ok = ok && stream_printf(s, "#%02x%02x%02x#%s\n", colour[0], colour[1], colour[2], b->texture_name) > 0;
  }
  return finish_writing(s, "billboards", ok);
}

int write_statues() {
  stream* s = open_for_writing("statues");
  if (!s) return 0;
  int ok = 1;
  const int32_t count = statues.data ? (int32_t)statues.count : 0;
  // Unlike billboards, every statue from first_file_statue on is written, nameless or not.
  for (int32_t i = first_file_statue; i < count && ok; i++) {
    const statue* t = statue_at(i);
    const script_changes* c = &t->script;
    ok = stream_printf(s, "[%f %f %f] %f %s %s %s\n", authored_value(c, script_slot_statue_x, t->x),
                       authored_value(c, script_slot_statue_height_offset, t->height_offset),
                       authored_value(c, script_slot_statue_z, t->z),
                       authored_value(c, script_slot_statue_angle, t->angle),
                       name_or_null(t->model_name), name_or_null(t->texture_name), name_or_null(t->shape_name)) > 0;
  }
  return finish_writing(s, "statues", ok);
}

namespace {

// True only when all three names are present and match the defaults.
int is_default_gate(const statue* t) {
  return t->model_name && t->texture_name && t->shape_name && std::strcmp(t->model_name, default_gate_model) == 0 &&
         std::strcmp(t->texture_name, default_gate_texture) == 0 && std::strcmp(t->shape_name, default_gate_shape) == 0;
}

}  // namespace

int write_timing_gates() {
  stream* s = open_for_writing("timing_gates");
  if (!s) return 0;
  int ok = 1;
  if (start_slot_count > 0) {
    ok = stream_printf(s, "startinggate:\n") > 0;
    for (int32_t i = 0; i < start_slot_count && ok; i++) {
      const start_slot* slot = &start_slots[i];
      ok = stream_printf(s, "[%f %f %f] %f", slot->x, slot->y, slot->z, slot->angle) > 0;
      // A negative or out-of-range statue index is treated as no statue.
      const statue* t = statues.data && slot->statue >= 0 && (size_t)slot->statue < statues.count
                            ? statue_at(slot->statue)
                            : nullptr;
      // Gates without their own statue, or using the default one, end the line after the angle, so
      // only changed gates carry names.
      if (!t || is_default_gate(t))
        ok = ok && stream_printf(s, "\n") > 0;
      else
        ok = ok && stream_printf(s, " %s %s %s\n", name_or_null(t->model_name), name_or_null(t->texture_name),
                                 name_or_null(t->shape_name)) > 0;
    }
  }
  // The section is written when there is any checkpoint or any lap entry.
  if (ok && (checkpoints_read > 0 || lap_list_read[0] > 0 || lap_list_read[1] > 0)) {
    ok = stream_printf(s, "checkpoints:\n") > 0;
    for (int32_t i = 0; i < checkpoints_read && ok; i++) {
      const checkpoint* c = &checkpoints[i];
      ok = stream_printf(s, "%f [%f %f %f] [%f %f %f]\n", c->half_width, c->x, c->y, c->z, c->dx, c->dy, c->dz) > 0;
    }
    const char* const heads[2] = {"firstlap:\n", "normallap:\n"};
    // route.entries holds the first-lap list followed by the normal-lap list. For example, with
    // lengths {3, 5}, the first lap uses entries 0–2 and the normal lap 3–7.
    int32_t from = 0;
    for (int list = 0; list < 2 && ok; list++) {
      // The first-lap head stays even for an empty list: the reader needs it
      // before the normal lap.
      if (lap_list_read[list] > 0 || (list == 0 && lap_list_read[1] > 0)) {
        ok = stream_printf(s, "%s", heads[list]) > 0;
        for (int32_t k = 0; k < lap_list_read[list] && ok; k++)
          ok = stream_printf(s, "%d ", route.entries[from + k]) > 0;
        ok = ok && stream_printf(s, "\n") > 0;
      }
      // Advanced even for a list that is not written, so the next list starts at the right entry.
      from += lap_list_read[list];
    }
  }
  return finish_writing(s, "timing_gates", ok);
}
