#pragma once
// The terrain files of a track folder: "terrain.hf" (or the heights in
// "terrain.png"), "shadingx2.ppm" / "shading.ppm", "shadows.pgm",
// "tileinfo" / "texturelist" and "tilemap".
//
// A folder is used as given: the track loader passes "@" + the track's
// folder, so reads go along the search roots and writes land in the
// per-user folder; tools pass a real path.
#include <cstdint>

struct height_field;
struct stream;

// Loads the terrain of a folder. requested_mode is the ground-texture mode
// the render_texture setting asks for: 1 on the processor, 2 copy, 3
// framebuffer objects. Returns 1, or 0 after a console line with the record
// released.
int load_terrain(height_field* field, const char* folder, int requested_mode);

// Reads terrain.hf's header "n spacing minimum maximum" from s (opened
// from path) as the loader takes it, the blank space after it too, and
// says what of the header it does not read or may have lost: a NUL byte,
// junk after the numbers (warnings), a header line without its line end
// (a note). 1 when the four numbers read.
int read_terrain_header(stream* s, const char* path, int* n, float* spacing, float* minimum, float* maximum);
// Whether a terrain.hf header ("n spacing minimum maximum") describes a
// grid the game can hold and draw and a height range.
int terrain_header_is_sound(int n, float spacing, float minimum, float maximum);
// Why the terrain.hf at path has no header the game can use, as "line L:
// reason" (or the reason alone when the file can't be opened) in why; an
// empty text when its header is sound.
void terrain_header_fault(const char* path, char* why, int size);

// A flat field of exponent n at height 0 with every buffer a loaded terrain
// has, one tile, and every vertex's shading due: for new tracks and tools.
// Returns 0 with a console line when n or spacing is out of range.
int terrain_create(height_field* field, int n, float spacing);

// Writes terrain.hf, terrain.png, shading.ppm, shadingx2.ppm and tilemap
// into the folder. 1 on success, 0 after the first file that cannot be
// written.
int save_terrain(height_field* field, const char* folder);

// folder + "/" + file where it is on the disk ("@" names are the per-user
// folder's), for messages. The caller frees it.
char* track_file_whole_path(const char* folder, const char* file);

// Writes 16-bit grey samples as the PNG folder + "/" + file. 1 on success;
// 0 after a console line naming the file whole.
int write_track_png(const char* folder, const char* file, const uint16_t* samples, int width, int height);

// Opens folder + "/" + name; when that fails and report is set, shows
// "Can't open '<path>'" on the console. Null on failure.
stream* open_track_file(const char* folder, const char* name, const char* mode, int report);
