// Animated textures without GL: the ".seq" reader, the animation table, the
// sequence clock and the custom frame's composition.
#include "assets/texture_anim.h"

#include <cctype>
#include <string>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "assets/image.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "core/stream.h"
#include "core/text_lines.h"

// The texture_animation pointers, empty until the first texture_anim_add.
growable_array texture_anim_table;

static texture_animation* anim_at(size_t i) {
  return *static_cast<texture_animation**>(growable_array_at(&texture_anim_table, i));
}

void texture_anim_free(texture_animation* anim) {
  if (!anim) return;
  // Frames and sequence share the animation's single block, so only each frame's pixels and the
  // custom frame are freed separately before it.
  for (int i = 0; i < anim->frame_count; i++) check_free(anim->frames[i].pixels);
  check_free(anim->custom_frame);
  check_free(anim);
}

// The line of the .seq the stream stands at, for messages (counted only
// for one).
static int seq_line(stream* s, const char* file) { return text_line_of(file, text_stream_offset(s)); }

// The PNG frame's name: the rest of the line, trimmed. 0 after the frame's
// message.
static int read_png_name(stream* s, char* name, size_t size, int frame, const char* file) {
  // The offset is taken before reading, so messages cite the line where the name began.
  const uint32_t at = text_stream_offset(s);
  auto line_at = [&]() { return text_line_of(file, at); };
  text_line_reader r;
  // The line limit leaves one byte of `name` for the terminator written after the trimmed copy.
  text_line_reader_open(&r, s, size - 1);
  const int got = text_line_read(&r);
  int ok = 0;
  if (!got) {
    text_report(text_warning, "EOF while reading .seq '%.200s' line %d: frame %d has no PNG name", file, line_at(),
                frame);
  } else if (text_line_damaged(&r)) {
    text_report(text_warning, "Error reading .seq '%.200s' line %d: the PNG name of frame %d %s", file, line_at(),
                frame, text_line_damage(&r));
  } else {
    // Trailing, then leading, white space is trimmed: "  a.png \r" becomes "a.png".
    size_t n = r.length, start = 0;
    while (n > 0 && std::isspace((unsigned char)r.text[n - 1])) n--;
    while (start < n && std::isspace((unsigned char)r.text[start])) start++;
    std::memcpy(name, r.text + start, n - start);
    name[n - start] = 0;
    // A name on a last line with no line end is still used, but it is noted, quoted with its "PNG"
    // keyword restored.
    if (!r.ended && name[0]) {
      const std::string line = "PNG" + std::string(r.text, r.length);
      text_note_unended(("'" + std::string(file).substr(0, 200) + "'").c_str(), line_at(), line.c_str(), line.size());
    }
    if (name[0])
      ok = 1;
    else if (stream_peekc(s) < 0)
      // The line ended without a name; at the end of the file that is the
      // file ending early.
      text_report(text_warning, "EOF while reading .seq '%.200s' line %d: frame %d has no PNG name", file, line_at(),
                  frame);
    else
      text_report(text_warning, "No PNG name for .seq frame %d in '%.200s' line %d", frame, file, line_at());
  }
  text_line_reader_close(&r);
  return ok;
}

// Reads frame i into anim->frames[i], reduced to the frame budget, adding
// its pixels as read to *pixels_read. 0 after a message; the frame then
// holds no pixels.
static int read_frame(stream* s, texture_animation* anim, int i, const char* file, uint64_t* pixels_read) {
  anim_frame* f = &anim->frames[i];
  char word[16];
  // The offset after blank space is kept, so each message for this frame cites the line of its
  // keyword.
  const uint32_t at = text_skip_blank(s);
  auto line = [&]() { return text_line_of(file, at); };
  int end = -1;
  // %15s fits the keyword into word[16] with its terminator.
  if (stream_scanf(s, "%15s%n", word, &end) != 1) {
    text_report(text_warning, "Error reading .seq frame %d in '%.200s' line %d: the file ends before it", i, file,
                line());
    return 0;
  }
  uint8_t* pixels = nullptr;
  int width = 0, height = 0, channels = 0;
  if (std::strcmp(word, "J7") == 0) {
    channels = 4;
    if (!image_read_raw(word, s, 4, &pixels, &width, &height, file)) {
      text_report(text_warning, "Error reading .seq frame %d in '%.200s' line %d: its J7 image can't be read: %s", i,
                  file, line(), image_last_refusal());
      return 0;
    }
  } else if (std::strcmp(word, "PNG") == 0) {
    char png[1024];
    if (!read_png_name(s, png, sizeof png, i, file)) return 0;
    if (!image_read_png(png, &pixels, &width, &height, &channels, nullptr)) {
      text_report(text_warning, "Can't read %.300s: frame %d of '%.200s' line %d: %s", png, i, file, line(),
                  image_last_refusal());
      return 0;
    }
  } else {
    text_report(text_warning, "Error reading .seq frame %d in '%.200s' line %d: '%s' is neither J7 nor PNG", i, file,
                line(), text_quote(word, std::strlen(word)).text);
    return 0;
  }
  *pixels_read += (uint64_t)width * (uint64_t)height;
  if (*pixels_read > (uint64_t)anim_max_pixels) {
    console_printf("More than %d pixels in the frames of '%.900s'", (int)anim_max_pixels, file);
    check_free(pixels);
    return 0;
  }
  // Each frame is shrunk to anim_frame_budget, and its pixels are freed if that fails.
  if (!image_reduce_levels(&pixels, &width, &height, channels, anim_frame_budget, 0)) {
    console_printf("No memory for .seq frame %d", i);
    check_free(pixels);
    return 0;
  }
  f->width = width;
  f->height = height;
  f->channels = channels;
  f->pixels = pixels;
  return 1;
}

texture_animation* texture_anim_read(stream* s, const char* name) {
  int length = 0, frames = 0, ticks = 0, loop = 0;
  static const char* const header_fields[4] = {"step count", "frame count", "ticks per step", "loop flag"};
  void* const header_out[4] = {&length, &frames, &ticks, &loop};
  const text_entry header = {"dddd", header_fields, header_out, nullptr};
  int got;
  char why[200];
  // A result of 1 means all four numbers were read. For 0, the reason is what stands at the start;
  // other results leave their reason in `why`.
  const int read = text_scan_entry(s, &header, &got, why, sizeof why);
  if (read != 1) {
    if (read == 0) std::snprintf(why, sizeof why, "has '%s' where it begins", text_standing(s).text);
    text_report(text_warning, "Bad .seq header in '%.200s' line %d: it %s", name, seq_line(s, name), why);
    return nullptr;
  }
  // Checked before anything is allocated from them.
  if (length < 1 || length > anim_max_sequence || frames < 1 || frames > anim_max_frames) {
    console_printf("Bad .seq sizes in '%.900s': %d steps, %d frames (1..%d steps, 1..%d frames)", name,
                   length, frames, (int)anim_max_sequence, (int)anim_max_frames);
    return nullptr;
  }
  // The clock divides by it.
  if (ticks < 1) {
    console_printf("Bad .seq ticks per step in '%.900s': %d", name, ticks);
    return nullptr;
  }
  const size_t block = sizeof(texture_animation) + (size_t)frames * sizeof(anim_frame) +
                       (size_t)length * sizeof(int);
  texture_animation* anim = static_cast<texture_animation*>(check_calloc(1, block));
  if (!anim) {
    console_printf("No memory for animation '%.900s'", name);
    return nullptr;
  }
  anim->sequence_length = length;
  anim->frame_count = frames;
  anim->ticks_per_step = ticks;
  anim->loop = loop;
  anim->frames = reinterpret_cast<anim_frame*>(anim + 1);
  anim->sequence = reinterpret_cast<int*>(anim->frames + frames);

  static const char* const entry_field[1] = {"step"};
  for (int i = 0; i < length; i++) {
    int entry = 0;
    void* const entry_out[1] = {&entry};
    const text_entry step = {"d", entry_field, entry_out, nullptr};
    const int r = text_scan_entry(s, &step, &got, why, sizeof why);
    if (r != 1) {
      if (r == 0 && stream_peekc(s) < 0)
        std::snprintf(why, sizeof why, "the file ends there");
      else if (r == 0)
        std::snprintf(why, sizeof why, "'%s' is no number", text_standing(s).text);
      text_report(text_warning, "Bad .seq sequence entry %d in '%.200s' line %d: %s", i, name, seq_line(s, name), why);
      texture_anim_free(anim);
      return nullptr;
    }
    // Each step must name a frame from 0 to frames - 1; one outside that range refuses the whole
    // file.
    if (entry < 0 || entry >= frames) {
      console_printf("Sequence entry %d of '%.900s' names frame %d of %d", i, name, entry, frames);
      texture_anim_free(anim);
      return nullptr;
    }
    anim->sequence[i] = entry;
  }
  uint64_t pixels_read = 0;
  for (int i = 0; i < frames; i++) {
    if (!read_frame(s, anim, i, name, &pixels_read)) {
      texture_anim_free(anim);
      return nullptr;
    }
    const anim_frame* f = &anim->frames[i];
    // Every frame reads at least frame 0's reduced size: refuse now what
    // would pass the limit only after many more reads.
    if (i == 0 && (uint64_t)frames * (uint64_t)f->width * (uint64_t)f->height > (uint64_t)anim_max_pixels) {
      console_printf("More than %d pixels in the frames of '%.900s': %d frames of %d x %d", (int)anim_max_pixels,
                     name, frames, f->width, f->height);
      texture_anim_free(anim);
      return nullptr;
    }
    // Every frame must match frame 0's size and channels, since the custom frame and
    // texture_custom_frame_paste use frame 0's dimensions for all of them.
    if (f->width != anim->frames[0].width || f->height != anim->frames[0].height) {
      console_printf("Width/height mismatch reading .seq");
      texture_anim_free(anim);
      return nullptr;
    }
    if (f->channels != anim->frames[0].channels) {
      console_printf("Depth mismatch reading .seq");
      texture_anim_free(anim);
      return nullptr;
    }
  }
  // Display starts on the frame named by the first step.
  anim->current_frame = anim->sequence[0];
  return anim;
}

int texture_anim_add(texture_animation* anim) {
  // The table is set up with 16 slots on the first add.
  if (!texture_anim_table.capacity &&
      !growable_array_init(&texture_anim_table, sizeof(texture_animation*), 16))
    return 0;
  return growable_array_append(&texture_anim_table, &anim);
}

texture_animation* texture_anim_find(unsigned id) {
  for (size_t i = 0; i < texture_anim_table.count; i++)
    if (anim_at(i)->id == id) return anim_at(i);
  return nullptr;
}

int texture_anim_frame_at(const texture_animation* anim, int tick) {
  // The 64-bit subtraction cannot overflow, and ticks before the start count as step 0. With start
  // 100, 4 ticks a step and 3 steps, tick 117 gives step 4. Looping, that is step 1; otherwise it
  // is clamped to step 2.
  int64_t elapsed = (int64_t)tick - anim->start_tick;
  if (elapsed < 0) elapsed = 0;
  int64_t step = elapsed / anim->ticks_per_step;
  if (anim->loop)
    step %= anim->sequence_length;
  else if (step > anim->sequence_length - 1)
    step = anim->sequence_length - 1;
  return anim->sequence[step];
}

unsigned texture_anim_start(unsigned id, int tick) {
  if (texture_animation* a = texture_anim_find(id)) {
    a->paused = 0;
    a->start_tick = tick;
  }
  // The id is returned unchanged whether or not an animation has it, and a restart resets the
  // clock.
  return id;
}

void texture_anim_stop(unsigned id) {
  if (texture_animation* a = texture_anim_find(id)) a->paused = 1;
}

int texture_custom_frame_begin(unsigned id) {
  texture_animation* a = texture_anim_find(id);
  if (!a) return 0;
  const anim_frame* f = &a->frames[0];
  if (!a->custom_frame) {
    // The frame is sized for a whole chain, is allocated once and then reused.
    a->custom_frame = static_cast<uint8_t*>(check_malloc(image_chain_size(f->width, f->height, f->channels)));
    if (!a->custom_frame) {
      console_printf("No memory for a custom frame of texture %u", id);
      return 0;
    }
  }
  // Only the base level is cleared, to zeros, which is transparent black for RGBA.
  std::memset(a->custom_frame, 0, (size_t)f->width * f->height * f->channels);
  return 1;
}

// A fraction of a side as a pixel count, kept far inside int.
static double scaled(double fraction, int side) {
  // The limit of 2^20 keeps the int conversion and the later sums of origins and sizes far from
  // overflow.
  const double limit = 1048576.0;
  const double v = fraction * side;
  return v < -limit ? -limit : v > limit ? limit : v;
}

// Halves round down: 2.5 gives 2, 2.6 gives 3, and -0.5 gives -1.
static int nearest(double fraction, int side) { return (int)std::ceil(scaled(fraction, side) - 0.5); }

// Straight-alpha "over". A fully transparent source is copied only onto a fully transparent pixel.
// An opaque source, or an empty destination, is copied whole. Over an opaque destination the
// colour is mixed by a: with a = 128, 0 under 255 gives 128. Otherwise colours are weighted by a
// and by the destination alpha seen through the source, and the alpha becomes a + (255 - a) * b /
// 255.
static void compose_pixel(uint8_t* d, const uint8_t* s) {
  const int a = s[3];
  const int b = d[3];
  if (a == 0) {
    if (b == 0) std::memcpy(d, s, 4);
  } else if (a == 255 || b == 0) {
    std::memcpy(d, s, 4);
  } else if (b == 255) {
    for (int c = 0; c < 3; c++) d[c] = (uint8_t)((d[c] * (255 - a) + s[c] * a) / 255);
  } else {
    const int k = 255 - a;
    for (int c = 0; c < 3; c++) d[c] = (uint8_t)((d[c] * b * k + s[c] * a * 255) / (a * 255 + k * b));
    d[3] = (uint8_t)(a + k * b / 255);
  }
}

int texture_custom_frame_paste(unsigned id, int frame, double src_x, double src_y, double dst_x,
                               double dst_y, double size_x, double size_y) {
  texture_animation* a = texture_anim_find(id);
  if (!a || !a->custom_frame || frame < 0 || frame >= a->frame_count) return 0;
  // Non-finite values are refused before any conversion to pixels.
  for (double v : {src_x, src_y, dst_x, dst_y, size_x, size_y})
    if (!std::isfinite(v)) return 0;
  const int w = a->frames[0].width, h = a->frames[0].height, channels = a->frames[0].channels;
  int sx = nearest(src_x, w), sy = nearest(src_y, h);
  int dx = nearest(dst_x, w), dy = nearest(dst_y, h);
  int cw = (int)scaled(size_x, w), ch = (int)scaled(size_y, h);
  // The width is limited so that both rectangles fit from the larger origin: with w = 64, sx = 10,
  // dx = 50 and a size of 0.5, cw is 32, cut to 14.
  if (cw > w - (sx > dx ? sx : dx)) cw = w - (sx > dx ? sx : dx);
  if (ch > h - (sy > dy ? sy : dy)) ch = h - (sy > dy ? sy : dy);
  // A negative origin shortens the rectangle and moves both origins alike.
  const int shift_x = sx < dx ? sx : dx, shift_y = sy < dy ? sy : dy;
  if (shift_x < 0) {
    cw += shift_x;
    sx -= shift_x;
    dx -= shift_x;
  }
  if (shift_y < 0) {
    ch += shift_y;
    sy -= shift_y;
    dy -= shift_y;
  }
  // After clipping, the copy is refused when either origin lies past the frame or nothing is left
  // to copy.
  if (sx >= w || dx >= w || sy >= h || dy >= h || cw <= 0 || ch <= 0) return 0;
  const uint8_t* source = a->frames[frame].pixels;
  uint8_t* target = a->custom_frame;
  for (int y = 0; y < ch; y++) {
    const uint8_t* s = source + ((size_t)(sy + y) * w + sx) * channels;
    uint8_t* d = target + ((size_t)(dy + y) * w + dx) * channels;
    // Three-channel frames have no alpha, so rows are copied outright.
    if (channels == 3) {
      std::memcpy(d, s, (size_t)cw * 3);
      continue;
    }
    for (int x = 0; x < cw; x++) compose_pixel(d + x * 4, s + x * 4);
  }
  return 1;
}
