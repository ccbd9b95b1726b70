// The lists of rider and bike texture variants, gathered from the data
// and freed.
#include "race/rider_look.h"

#include <cstdio>
#include <cstring>

#include "assets/texture.h"
#include "bike/bike_model.h"

// One list per look kind, in the order of the prefixes in collect_rider_look: body, head, bike,
// wheels; each holds parallel paths and names arrays filled by collect_texture_variants.
texture_variant_list rider_look_lists[rider_look_count];

// Writes the bike skin's file stem plus "-", or an empty string when bike is null; with size 0
// nothing is written. Example: "@bikes/red.tga" loses ".tga", then "@", then "bikes/", giving
// "red-".
void bike_graphics_prefix(const bike_model* bike, char* out, size_t size) {
  if (size == 0) return;
  out[0] = 0;
  if (!bike) return;
  // The table's names are NUL-padded, not always NUL-terminated.
  char skin[BIKE_PART_FILE_SIZE + 1] = {};
  // Copying the fixed-size field into a zeroed buffer one byte longer keeps skin terminated even
  // when the field uses every byte.
  std::memcpy(skin, bike->part_files[BIKE_PART_BIKE_SKIN], BIKE_PART_FILE_SIZE);
  if (char* dot = std::strrchr(skin, '.')) *dot = 0;
  // Variants are matched on the file's own name: no "@", no folder.
  const char* stem = skin[0] == '@' ? skin + 1 : skin;
  if (const char* slash = std::strrchr(stem, '/')) stem = slash + 1;
  std::snprintf(out, size, "%s-", stem);
}

void collect_rider_look(const bike_model* bike) {
  // Room for a full-length stem, the "-" and the NUL, so snprintf never cuts the prefix.
  char bike_prefix[BIKE_PART_FILE_SIZE + 2];
  bike_graphics_prefix(bike, bike_prefix, sizeof bike_prefix);
  const char* prefixes[rider_look_count] = {"rider_body-", "rider_head-", bike_prefix, "wheels-"};
  for (int i = 0; i < rider_look_count; i++) {
    collect_texture_variants(&rider_look_lists[i].paths, &rider_look_lists[i].names, prefixes[i]);
  }
}

// A linear search by variant name that returns the path at the same index. It returns null for a
// kind out of range, a null or empty variant, or no match, and stops at the shorter of the two
// arrays.
const char* rider_look_path(int which, const char* variant) {
  if (which < 0 || which >= rider_look_count || !variant || !variant[0]) return nullptr;
  const texture_variant_list& list = rider_look_lists[which];
  const char* const* names = static_cast<const char* const*>(list.names.data);
  const char* const* paths = static_cast<const char* const*>(list.paths.data);
  for (size_t i = 0; i < list.names.count && i < list.paths.count; i++)
    if (names[i] && std::strcmp(names[i], variant) == 0) return paths[i];
  return nullptr;
}

// Refills only the bike list, leaving the other three lists as they are.
void collect_bike_graphics(const bike_model* bike) {
  char prefix[BIKE_PART_FILE_SIZE + 2];
  bike_graphics_prefix(bike, prefix, sizeof prefix);
  texture_variant_list& list = rider_look_lists[rider_look_bike];
  collect_texture_variants(&list.paths, &list.names, prefix);
}

// Only arrays with capacity are freed, so lists that were never collected are skipped.
void free_rider_look() {
  for (texture_variant_list& list : rider_look_lists) {
    if (list.paths.capacity) growable_array_free(&list.paths);
    if (list.names.capacity) growable_array_free(&list.names);
  }
}
