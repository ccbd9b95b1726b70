// Command-line parsing: the argument cursor, the option matcher and the
// options in the order they are tried.
#include "shell/command_line.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/model_settings.h"
#include "assets/texture_settings.h"
#include "bike/wheel_contacts.h"
#include "core/clamp.h"
#include "draw/draw_settings.h"
#include "net/net_client.h"
#include "platform/log.h"
#include "race/game_state.h"
#include "race/loop_options.h"
#include "robot/lines.h"
#include "terrain/ground_texture.h"
#include "terrain/terrain_mesh.h"
#include "terrain/terrain_settings.h"
#include "ui/race_setup_pages.h"
#include "ui/video_modes.h"

// Covers argv[1..argc-1]. An argc of 0 or 1 leaves remaining at 0 and next null, so every later
// match gives 0 without reading argv.
void arg_cursor_init(arg_cursor* cursor, int argc, char** argv) {
  cursor->remaining = argc > 1 ? argc - 1 : 0;
  cursor->next = cursor->remaining ? argv + 1 : nullptr;
  cursor->end_of_options = 0;
}

// Steps past count arguments without checking them. Each caller first makes sure remaining holds
// at least count, as match_option does before taking two.
static void consume(arg_cursor* cursor, int count) {
  cursor->remaining -= count;
  cursor->next += count;
}

int match_option(arg_cursor* cursor, const char* name, const char** value) {
  // Once "--" has been seen, no word matches any option, so the parse loop hands each remaining
  // word to the demo-file rule.
  if (cursor->remaining <= 0 || cursor->end_of_options) return 0;
  const char* arg = *cursor->next;
  // A flag matches only its exact text, so "--editor=1" is no flag and falls through to the "bad
  // option" message. This path never looks at "--", which leaves it to the first valued option
  // tried.
  if (!value) {
    if (std::strcmp(arg, name) != 0) return 0;
    consume(cursor, 1);
    return 1;
  }
  // Only valued options read "--". The table tries its flags first, so "--" is handled at the
  // first valued entry: it is consumed here, and every later entry then gives 0 through the
  // end_of_options test.
  if (std::strcmp(arg, "--") == 0) {
    cursor->end_of_options = 1;
    consume(cursor, 1);
    return 0;
  }
  if (std::strcmp(arg, name) == 0) {
    // "name value" takes the next argument whatever it is, even "--" or "--help", so "--track
    // --help" never asks for help. With nothing after the name, only the name is consumed and
    // value is null, which apply_option refuses as "none given".
    if (cursor->remaining >= 2) {
      *value = cursor->next[1];
      consume(cursor, 2);
    } else {
      *value = nullptr;
      consume(cursor, 1);
    }
    return 1;
  }
  const size_t length = std::strlen(name);
  // The character after the name must be '='. So "--trackx" does not match "--track", and
  // "--texture-detail=2" never matches "--detail", since strncmp compares from the start.
  // "--track=" gives an empty value, not null.
  if (std::strncmp(arg, name, length) == 0 && arg[length] == '=') {
    *value = arg + length + 1;
    consume(cursor, 1);
    return 1;
  }
  return 0;
}

// A whole number with nothing before or after it but the number itself.
// One too large for a long reads as the largest (or least) long: still a
// whole number, only out of every range.
static int parse_whole(const char* text, long* out) {
  // strtol would skip leading white space itself, so it is refused here first: " 5" is no number.
  // Null and empty text are refused too.
  if (!text || !*text || std::strchr(" \t\n\r\f\v", *text)) return 0;
  char* end;
  const long v = std::strtol(text, &end, 10);
  // Refuses text where no digit was read ("x") and text with anything left after the number ("3x",
  // "1.5").
  if (end == text || *end) return 0;
  *out = v;
  return 1;
}

// A whole number in min..max.
static int parse_int(const char* text, long min, long max, int* out) {
  long v = 0;
  // The range test is made on the long, before the cast, so the cast fits whenever min and max lie
  // within int.
  if (!parse_whole(text, &v) || v < min || v > max) return 0;
  *out = static_cast<int>(v);
  return 1;
}

// A finite number, the whole text.
static int parse_float(const char* text, double* out) {
  // As in parse_whole, leading white space is refused before strtod could skip it.
  if (!text || !*text || std::strchr(" \t\n\r\f\v", *text)) return 0;
  char* end;
  const double v = std::strtod(text, &end);
  // Refuses "nan", "inf" and values that overflow to infinity such as "1e400". Text with no number
  // leaves end at its start, where *end is non-zero because empty text was refused above, so that
  // case fails here as well.
  if (*end || !std::isfinite(v)) return 0;
  *out = v;
  return 1;
}

// "x,y,z": three finite numbers.
static int parse_vector(const char* text, float out[3]) {
  if (!text) return 0;
  // Each part gets its own 64-byte buffer, so parse_float can demand that the whole part is one
  // number. A part of 64 characters or more is refused, not cut.
  char part[3][64];
  const char* p = text;
  for (int i = 0; i < 3; i++) {
    // The first two parts end at a comma; the third runs to the end of the text. "1,2,3,4" leaves
    // "3,4" as the third part, which parse_float refuses, and "1,2" fails at the missing second
    // comma.
    const char* stop = i < 2 ? std::strchr(p, ',') : p + std::strlen(p);
    if (!stop || stop - p >= static_cast<long>(sizeof part[i])) return 0;
    std::memcpy(part[i], p, stop - p);
    part[i][stop - p] = 0;
    p = stop + 1;
  }
  double v[3];
  for (int i = 0; i < 3; i++)
    if (!parse_float(part[i], &v[i]) || std::fabs(v[i]) > 3.0e38) return 0;
  // out is written only after all three parts pass, so a refused vector leaves its target as it
  // was.
  for (int i = 0; i < 3; i++) out[i] = static_cast<float>(v[i]);
  return 1;
}

// A server's port, where it names one. The resolver takes what follows the
// last ':' as the port when it reads as a number, its low 16 bits: "-1"
// would contact port 65535 and "99999999" port 57599, each without a word.
// (Letters there make the whole text a host name, for the lookup to say.)
static int connect_port_ok(const char* server) {
  // The last colon is the one taken, so a host written with colons still has its port read from
  // the end.
  const char* colon = std::strrchr(server, ':');
  if (!colon) return 1;
  char* end = nullptr;
  (void)std::strtol(colon + 1, &end, 10);
  // No digits right after the colon (letters, or nothing) accepts the text as it stands.
  if (end == colon + 1) return 1;
  int port = 0;
  // Once digits follow the colon, all the rest must be a whole number in 1..65535: "80x", "0",
  // "65536" and " 5" are refused.
  return parse_int(colon + 1, 1, 65535, &port);
}

// arg fills the one %s in format. The line is written into the record for main to print, and
// snprintf cuts it to the buffer's size.
static void fail(command_line* out, const char* format, const char* arg) {
  out->status = command_line_error;
  std::snprintf(out->message, sizeof out->message, format, arg);
}

// The place where the text typed is cut in messages.
enum { value_shown_max = 40 };

// Compared through sizeof link_prefix - 1, its length without the terminator, when --connect
// strips it.
static const char link_prefix[] = "brakkanware:";

namespace {

// A flag takes no value and must match exactly. A valued option takes "=value" or the next
// argument.
enum option_kind { flag, valued };

struct option_entry {
  const char* name;
  option_kind kind;
  const char* value;  // the value's name in the usage, "" for a flag
  const char* help;   // the usage's line about it
};

// The options in the order they are tried.
enum option_id {
  // Each id indexes options[], so this enum and the table must keep the same order. That order is
  // also the order in which every word is tried.
  opt_fugly, opt_nosound, opt_novertexarrays, opt_learn, opt_nolearn, opt_nommx, opt_debug,
  opt_super_debug, opt_practice, opt_warp, opt_texture_detail, opt_ground_texture_detail,
  opt_roostfrequency, opt_erode, opt_detail, opt_max_detail_distance, opt_lod_scale, opt_lod_bias,
  opt_lock_fps, opt_fake_lag, opt_fake_loss, opt_record_audio, opt_record_video, opt_rotate_lineup,
  opt_editor, opt_hidden_pause, opt_hidden_hud, opt_bikes, opt_width, opt_height, opt_depth,
  opt_zdepth, opt_draw_fps, opt_draw_time, opt_draw_ping, opt_draw_speed, opt_draw_render_stats,
  opt_accurate_skip, opt_track, opt_connect, opt_password, opt_chase_center, opt_open_home,
  opt_glfinish, opt_print_orientation, option_count
};

// Sized by option_count, so more entries than ids will not compile. Each entry must sit at its own
// id's place.
const option_entry options[option_count] = {
    {"--fugly", flag, "", "flat shading, plain scene drawing"},
    {"--nosound", flag, "", "no sound"},
    {"--novertexarrays", flag, "", "terrain and models drawn without vertex arrays"},
    {"--learn", flag, "", "robots' lines learnt into the per-user folder"},
    {"--nolearn", flag, "", "robots' lines not learnt (the default)"},
    {"--nommx", flag, "", "do without MMX"},
    {"--debug", flag, "", "extra log lines"},
    {"--super-debug", flag, "", "more extra log lines"},
    {"--practice", flag, "", "robot riders ride as testers"},
    {"--warp", flag, "", "once the leader has finished, the line-up turns a place and the race starts again"},
    {"--texture-detail", valued, "N", "model and ground texture reduction, 0..4"},
    {"--ground-texture-detail", valued, "N", "ground texture reduction, 0..4"},
    {"--roostfrequency", valued, "N", "roost, 0..1000"},
    {"--erode", valued, "X", "rut depth, 0..100"},
    {"--detail", valued, "X", "terrain detail"},
    {"--max-detail-distance", valued, "X", "taken, no effect"},
    {"--lod-scale", valued, "X", "model detail scale"},
    {"--lod-bias", valued, "X", "model detail bias"},
    {"--lock-fps", valued, "X", "frame-rate cap, 0 = off"},
    {"--fake-lag", valued, "MS", "simulated network lag, up to 1000 ms"},
    {"--fake-loss", valued, "PERCENT", "simulated packet loss"},
    {"--record-audio", valued, "FILE", "mix the sound into FILE"},
    {"--record-video", flag, "", "every frame as PPM on standard output"},
    {"--rotate-lineup", valued, "N", "rotate a New Race line-up by N places"},
    {"--editor", flag, "",
     "the track editor joins Tab's turn of views, after the on-bike view and before the chase camera"},
    {"--hidden-pause", flag, "", "no pause text"},
    {"--hidden-hud", flag, "", "no HUD"},
    {"--bikes", valued, "X", "taken, no effect"},
    {"--width", valued, "N", "a window this wide this run (saved as the windowed width)"},
    {"--height", valued, "N", "a window this high this run (saved as the windowed height)"},
    {"--depth", valued, "N", "colour bits: 16, 24 or 32"},
    {"--zdepth", valued, "N", "depth-buffer bits: 16, 24 or 32"},
    {"--draw-fps", valued, "N", "1: show frames a second"},
    {"--draw-time", valued, "N", "1: show the race time"},
    {"--draw-ping", valued, "N", "0: hide the ping"},
    {"--draw-speed", valued, "N", "1: show the speed"},
    {"--draw-render-stats", valued, "N", "1: show the render statistics"},
    {"--accurate-skip", flag, "", "demo skips run the race forward in old demos too"},
    {"--track", valued, "NAME", "load that track at start: a robot rides it behind the main menu"},
    {"--connect", valued, "HOST[:PORT]", "join a race server at once (port 19800 by default)"},
    {"--password", valued, "TEXT", "the race server's password"},
    {"--chase-center", valued, "X,Y,Z", "the chase camera's centre"},
    {"--open-home", flag, "", "open the per-user folder and end"},
    {"--glfinish", flag, "", "wait for the driver at each frame's end"},
    {"--print-orientation", flag, "", "print the on-bike camera's place each frame"},
};

// What each numeric option (and --connect, whose port is one) takes, as
// its messages say it; null for the options whose value is no number.
const char* value_range(int id) {
  // Only the options listed here get a range in the messages of refuse and clamp_said. The rest
  // are refused by name alone.
  switch (id) {
    case opt_texture_detail:
    case opt_ground_texture_detail: return "a whole number from 0 to 4";
    case opt_roostfrequency: return "a whole number from 0 to 1000";
    case opt_erode: return "a number from 0 to 100";
    case opt_detail: return "a number above 0, up to 3e38";
    case opt_max_detail_distance: return "a number";
    case opt_lod_scale: return "a number from 0.000001 to 1000000";
    case opt_lod_bias: return "a number from -3e38 to 3e38";
    case opt_lock_fps: return "0 (no cap) or a number from 1 to 1000";
    case opt_fake_lag: return "a number of milliseconds from 0 to 1000";
    case opt_fake_loss: return "a whole number from 0 to 100";
    case opt_rotate_lineup: return "a whole number from -2147483648 to 2147483647";
    case opt_width:
    case opt_height: return "a whole number from 1 to 16384";
    case opt_depth:
    case opt_zdepth: return "16, 24 or 32";
    case opt_draw_fps:
    case opt_draw_time:
    case opt_draw_ping:
    case opt_draw_speed:
    case opt_draw_render_stats: return "a whole number from 0 to 2147483647";
    case opt_chase_center: return "three numbers, X,Y,Z";
    case opt_connect: return "HOST or HOST:PORT (PORT a whole number from 1 to 65535), at most 126 characters";
    default: return nullptr;
  }
}

}  // namespace

// --depth and --zdepth take any int first, so a value like 15 is refused with this list in its
// message.
static int bit_depth_ok(int bits) { return bits == 16 || bits == 24 || bits == 32; }

// A bad value: the option, and for a number what it takes.
static void refuse(command_line* out, int id, const char* value) {
  const char* name = options[id].name;
  const char* range = value_range(id);
  out->status = command_line_error;
  // There are three forms. Its name alone for an option with no range; "none given" when a valued
  // option came last; otherwise the value as typed, cut at 40 characters with "..." after it.
  // Fifty 9s show as forty and "...".
  if (!range)
    std::snprintf(out->message, sizeof out->message, "Bad arg for %s\n", name);
  else if (!value)
    std::snprintf(out->message, sizeof out->message, "Bad arg for %s: takes %s, none given\n", name, range);
  else
    std::snprintf(out->message, sizeof out->message, "Bad arg for %s: takes %s, not '%.*s%s'\n", name, range,
                  static_cast<int>(value_shown_max), value, std::strlen(value) > value_shown_max ? "..." : "");
}

// v brought into lo..hi. A value changed is said, when `say`, on standard
// error and in the log: the one who typed it reads the first, the one who
// looks into a run afterwards the second.
static double clamp_said(int id, const char* value, double v, double lo, double hi, int say) {
  // taken is compared with v, so only a value that was actually moved is said. For example,
  // --lod-scale 0 gives 0.000001, printed by %g as "1e-06 taken". A value already in range prints
  // nothing.
  const double taken = clampd(v, lo, hi);
  if (taken != v && say) {
    char line[256];
    std::snprintf(line, sizeof line, "%s %.*s%s: takes %s, %g taken\n", options[id].name,
                  static_cast<int>(value_shown_max), value, std::strlen(value) > value_shown_max ? "..." : "",
                  value_range(id), taken);
    std::fputs(line, stderr);
    log_printf("%s", line);
  }
  return taken;
}

// Judges option `id` with `value` (null for a flag, or a valued option
// that came last with nothing after it) and, when `apply` is set, applies
// it; a value out of its range that is clamped is said then. 0 after
// setting the error. Judging alone sets nothing and says nothing, so the
// whole command line can be judged before the log is begun.
static int apply_option(int id, const char* value, command_line* out, int apply) {
  // A valued option with nothing after it arrives here with a null value and is refused before any
  // parse could read it. Flags always arrive with null and skip this.
  if (options[id].kind == valued && !value) {
    refuse(out, id, value);
    return 0;
  }
  int i = 0;
  long whole = 0;
  double f = 0;
  float vector[3];
  switch (id) {
    // Flags set their targets only when applying. Judging returns 1 and touches nothing.
    case opt_fugly: if (apply) draw_options.fugly = 1; return 1;
    // nosound goes into the record, not into a global, so it is filled in while judging too.
    case opt_nosound: out->nosound = 1; return 1;
    case opt_novertexarrays: if (apply) no_vertex_arrays = 1; return 1;
    case opt_learn: if (apply) learn_lines = 1; return 1;
    case opt_nolearn: if (apply) learn_lines = 0; return 1;
    case opt_nommx:
      if (!apply) return 1;
      // Logged only on the applying pass, and only when MMX was on.
      if (mmx_available) log_printf("Ignoring MMX\n");
      mmx_available = 0;
      return 1;
    case opt_debug: if (apply) game_state.debug_level = 1; return 1;
    // --debug and --super-debug both write debug_level, so whichever comes later on the command
    // line decides it.
    case opt_super_debug: if (apply) game_state.debug_level = 2; return 1;
    case opt_practice: if (apply) game_state.practice = 1; return 1;
    case opt_warp: if (apply) loop_options.warp = 1; return 1;
    case opt_texture_detail:
    case opt_ground_texture_detail:
    case opt_roostfrequency:
    // These four take whole numbers and clamp an out-of-range value instead of refusing it. high
    // picks each one's top; the bottom is 0 for all four.
    case opt_fake_loss: {
      if (!parse_whole(value, &whole)) break;
      const double high = id == opt_roostfrequency ? 1000 : id == opt_fake_loss ? 100 : 4;
      // For example, "--texture-detail 9" gives whole 9 and high 4, so 4 is taken and said; "-3"
      // gives 0. An overflowing string of 9s reads as the largest long and clamps to the top.
      i = static_cast<int>(clamp_said(id, value, static_cast<double>(whole), 0, high, apply));
      if (!apply) return 1;
      // --texture-detail sets both the model and the ground reduction; --ground-texture-detail
      // sets the ground alone. With both given, the later one on the command line decides the
      // ground level.
      if (id == opt_texture_detail) texture_reduction = ground_texture_level0 = i;
      if (id == opt_ground_texture_detail) ground_texture_level0 = i;
      if (id == opt_roostfrequency) roost_density = i;
      if (id == opt_fake_loss) net_options.fake_loss = i;
      return 1;
    }
    case opt_erode:
      if (!parse_float(value, &f)) break;
      f = clamp_said(id, value, f, 0, 100, apply);
      // The clamped value becomes a level with 1024 as its unit: 0.5 gives 512, and 1000, clamped
      // to 100, gives 102400.
      if (apply) loop_options.erosion_level = static_cast<int>(std::floor(f * 1024));
      return 1;
    case opt_detail:
      // Zero and negatives are refused, not clamped, and the upper bound keeps the float cast
      // finite.
      if (!parse_float(value, &f) || f <= 0 || f > 3.0e38) break;
      if (apply) lod_error_scale = static_cast<float>(f);
      return 1;
    case opt_max_detail_distance:
      if (!parse_float(value, &f)) break;
      // The value is judged as a number, then dropped.
      return 1;
    case opt_lod_scale:
      if (!parse_float(value, &f)) break;
      f = clamp_said(id, value, f, 0.000001, 1000000, apply);
      if (apply) model_lod_scale = static_cast<float>(f);
      return 1;
    case opt_lod_bias:
      // Refused beyond 3e38 either way, which keeps the float cast finite.
      if (!parse_float(value, &f) || std::fabs(f) > 3.0e38) break;
      if (apply) model_lod_offset = static_cast<float>(f);
      return 1;
    case opt_lock_fps:
      if (!parse_float(value, &f) || f < 0) break;
      // 0 means no cap and skips the clamp. Any other value is moved into 1..1000, so 0.2 becomes
      // 1 and 5000 becomes 1000; negatives were refused above.
      if (f != 0) f = clamp_said(id, value, f, 1, 1000, apply);
      if (apply) loop_options.lock_fps = f;
      return 1;
    case opt_fake_lag:
      if (!parse_float(value, &f)) break;
      f = clamp_said(id, value, f, 0, 1000, apply);
      // Milliseconds become seconds: 250 gives 0.25, and 5000, clamped to 1000, gives 1.0.
      if (apply) net_options.fake_lag = f * 0.001;
      return 1;
    case opt_record_audio:
      // An empty name is refused. The pointer into argv is stored, not a copy.
      if (!*value) break;
      if (apply) loop_options.record_audio_name = value;
      return 1;
    case opt_record_video: if (apply) loop_options.record_video = 1; return 1;
    case opt_rotate_lineup:
      if (!parse_int(value, INT_MIN, INT_MAX, &i)) break;
      if (apply) rotate_lineup = i;
      return 1;
    case opt_editor: if (apply) game_state.editor_enabled = 1; return 1;
    case opt_hidden_pause: if (apply) loop_options.show_pause_text = 0; return 1;
    case opt_hidden_hud: if (apply) loop_options.show_hud = 0; return 1;
    // Its value is matched and ignored. The notice is written on both passes, and the parse goes
    // on.
    case opt_bikes:
      std::snprintf(out->notice, sizeof out->notice, "--bikes doesn't do anything anymore\n");
      return 1;
    case opt_width:
    case opt_height:
      if (!parse_int(value, 1, window_size_max, &i)) break;
      // The conditional picks which global to write. window_size is set on both passes, so main
      // knows a size was given.
      if (apply) (id == opt_width ? xres : yres) = i;
      out->window_size = 1;
      return 1;
    case opt_depth:
    case opt_zdepth:
      // The full int range lets every whole number through parse_int, so bit_depth_ok alone
      // decides, and a refusal lists the three depths.
      if (!parse_int(value, INT_MIN, INT_MAX, &i) || !bit_depth_ok(i)) break;
      (id == opt_depth ? out->depth : out->zdepth) = i;
      return 1;
    case opt_draw_fps:
    case opt_draw_time:
    case opt_draw_ping:
    case opt_draw_speed:
    case opt_draw_render_stats:
      if (!parse_int(value, 0, INT_MAX, &i)) break;
      if (!apply) return 1;
      if (id == opt_draw_fps) draw_fps = i;
      if (id == opt_draw_time) draw_time = i;
      if (id == opt_draw_ping) draw_ping = i;
      if (id == opt_draw_speed) draw_speed = i;
      if (id == opt_draw_render_stats) draw_options.draw_render_stats = i;
      return 1;
    case opt_accurate_skip: if (apply) game_state.accurate_skip = 1; return 1;
    case opt_track:
      // "--track=" gives empty text, which is refused here. out->track is set on both passes.
      if (!*value) break;
      out->track = value;
      if (apply) game_state.track_dir = value;
      return 1;
    case opt_connect: {
      const char* server = value;
      // The prefix is dropped before the checks, but a refusal's message shows value, prefix
      // included, as typed.
      if (std::strncmp(server, link_prefix, sizeof link_prefix - 1) == 0) server += sizeof link_prefix - 1;
      // Refused when nothing follows the prefix, when more than connect_name_max characters follow
      // it, or when the port is outside 1..65535.
      if (!*server || std::strlen(server) > connect_name_max || !connect_port_ok(server)) break;
      out->server = server;
      if (apply) game_state.connect_target = server;
      return 1;
    }
    // Any text is taken, empty included.
    case opt_password: if (apply) net_options.net_password = value; return 1;
    case opt_chase_center:
      if (!parse_vector(value, vector)) break;
      if (!apply) return 1;
      // Copies the three floats and marks the centre as set, so a centre given as 0,0,0 can be
      // told apart from none.
      std::memcpy(loop_options.chase_center, vector, sizeof vector);
      loop_options.chase_center_set = 1;
      return 1;
    // Set on both passes. walk_command_line returns as soon as it sees this status, so words after
    // it are never judged.
    case opt_open_home: out->status = command_line_open_home; return 1;
    case opt_glfinish: if (apply) loop_options.gl_finish = 1; return 1;
    case opt_print_orientation: if (apply) draw_options.print_orientation = 1; return 1;
  }
  // Every break in the switch lands here, with the value as typed.
  refuse(out, id, value);
  return 0;
}

// The parse, applying each option when `apply` is set; else every word is
// judged as the parse judges it, and nothing is set or said.
static void walk_command_line(int argc, char** argv, command_line* out, int apply) {
  // Zeroing leaves message and notice as empty strings and nosound, window_size, track and server
  // unset; depth and zdepth then get their default of 16.
  std::memset(out, 0, sizeof *out);
  out->depth = 16;
  out->zdepth = 16;
  arg_cursor cursor;
  arg_cursor_init(&cursor, argc, argv);
  const char* demo = nullptr;
  while (cursor.remaining > 0) {
    int matched = 0;
    // The word at the cursor is tried against each entry in table order, and the first entry to
    // match consumes it; !matched ends the loop there.
    for (int id = 0; id < option_count && !matched; id++) {
      const char* value = nullptr;
      // value is passed only for valued entries, which is also why only those entries can see and
      // consume "--".
      if (!match_option(&cursor, options[id].name, options[id].kind == valued ? &value : nullptr)) continue;
      matched = 1;
      // The first refusal, or --open-home, ends the walk. Options applied before it stay applied.
      if (!apply_option(id, value, out, apply) || out->status == command_line_open_home) return;
    }
    // remaining == 0 covers a trailing "--" that was consumed inside the loop with nothing after
    // it.
    if (matched || cursor.remaining == 0) continue;
    const char* arg = *cursor.next;
    // Before "--", an unmatched word starting with '-' is an unknown option. After it, such a word
    // is a file name.
    if (arg[0] == '-' && !cursor.end_of_options) {
      fail(out, "bad option '%s' (brakkan --help lists the options)\n", arg);
      return;
    }
    // Only one file is taken; a second one is an error, even after "--".
    if (demo) {
      fail(out, "Too many files!\n", arg);
      return;
    }
    demo = arg;
    consume(&cursor, 1);
  }
  // Set only on the applying pass, after the whole walk.
  if (apply) game_state.demo_argument = demo;
}

void parse_command_line(int argc, char** argv, command_line* out) { walk_command_line(argc, argv, out, 1); }

// The same walk with apply 0, so its refusals and messages match the parse word for word. Globals,
// demo_argument and clamp lines are left alone, while the record's own fields are still filled.
void check_command_line_words(int argc, char** argv, command_line* out) { walk_command_line(argc, argv, out, 0); }

// Walks the words with the same matching as the parse, so values and "name=value" forms are
// skipped. Unmatched words are stepped over instead of refused, so "--bad --help" still asks for
// help.
int command_line_asks_help(int argc, char** argv) {
  arg_cursor cursor;
  arg_cursor_init(&cursor, argc, argv);
  while (cursor.remaining > 0) {
    int matched = 0;
    for (int id = 0; id < option_count && !matched; id++) {
      const char* value = nullptr;
      matched = match_option(&cursor, options[id].name, options[id].kind == valued ? &value : nullptr);
    }
    if (matched || cursor.remaining == 0) continue;
    // A "--help" after "--" is a file name and does not count.
    if (!cursor.end_of_options && std::strcmp(*cursor.next, "--help") == 0) return 1;
    consume(&cursor, 1);
  }
  return 0;
}

void print_command_line_usage(std::FILE* out) {
  std::fputs("usage: brakkan [options] [demo-file]\n"
             "Options are --name, or --name value or --name=value; -- ends them.\n",
             out);
  std::fprintf(out, "  %-26s %s\n", "--help", "this list, and end");
  // One line per entry in table order. left holds the name and, for a valued option, a space and
  // the value's name, as in "--width N".
  for (const option_entry& o : options) {
    char left[64];
    std::snprintf(left, sizeof left, "%s%s%s", o.name, o.value[0] ? " " : "", o.value);
    std::fprintf(out, "  %-26s %s\n", left, o.help);
  }
}
