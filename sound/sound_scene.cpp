// The sound scene: per-frame engine synthesis and 3-D placement of the
// engine voices and the script sounds.
#include "sound/sound_scene.h"

#include <ode/ode.h>

#include <cmath>
#include <cstring>

#include "bike/rider.h"
#include "bike/rider_engine.h"
#include "core/clamp.h"
#include "core/file.h"
#include "core/intern.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "core/stream.h"
#include "core/vec3.h"
#include "platform/audio.h"
#include "race/game_state.h"
#include "race/listener.h"
#include "race/race_state.h"
#include "race/results.h"
#include "race/sound_link.h"
#include "sound/engine_sound.h"
#include "sound/engine_voice.h"
#include "sound/sound_output.h"
#include "sound/sound_table.h"
#include "sound/volume_settings.h"

// A write ends at most the most ahead and two fades past the play position
// (resumed after a fade the position was still in): it must stay behind it.
static_assert(engine_voice_ahead_max + 2 * engine_voice_fade < engine_voice_ring,
              "the write-ahead must leave the ring room for its fades");

script_sound script_sounds[script_sound_max];
int script_sound_count;

namespace {

const double speed_of_sound = 1140.63;
const uint32_t phase_one = 1u << 24;
// A script sound's samples: about six minutes at 44100 Hz.
const uint32_t script_sound_max_bytes = 16u * 1024 * 1024;

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Clamps with NaN sent to lo.

uint32_t phase_increment(float hz) { return (uint32_t)std::lround(hz / (double)engine_sound_rate * phase_one); }

// The lower and upper index of value among rising axis values (stride
// apart in cells) and the weight of the upper one.
void bracket(const sound_table_cell* cells, int count, int stride, int column, float value, int* lower, int* upper,
             float* weight) {
  int i = 0;
  while (i < count && !(cells[i * stride].row_value * (1 - column) + cells[i * stride].column_value * column > value))
    i++;
  int lo = i - 1 < 0 ? 0 : i - 1;
  int hi = i > count - 1 ? count - 1 : i;
  *lower = lo;
  *upper = hi;
  if (lo == hi) {
    *weight = 1;
    return;
  }
  const float a = column ? cells[lo * stride].column_value : cells[lo * stride].row_value;
  const float b = column ? cells[hi * stride].column_value : cells[hi * stride].row_value;
  *weight = (float)clampd_defined((value - a) / (b - a), 0, 1);
}

void start_player(engine_sample_player* p, const sound_table_cell* cell, float gain, uint32_t cycle,
                  float frequency) {
  uint32_t e = cycle + 1;
  if (cell->remap_count > 0) e = (uint32_t)cell->remap[e % (uint32_t)cell->remap_count];
  const double q = (double)cell->sample_count / cell->period_count;
  const double start = std::trunc(q * (e % (uint32_t)cell->period_count));
  const double step = std::trunc(frequency / (double)engine_sound_rate * q * 1024.0);
  p->gain = gain;
  p->length = (uint32_t)cell->sample_count;
  p->data = start < cell->sample_count ? cell->samples : nullptr;
  p->position = p->data ? (uint32_t)start * 1024u : 0;
  p->step = (uint32_t)clampd_defined(step, 0, 4294967295.0);
}

void fire(engine_voice* v, float rpm_then, float load) {
  const engine_sound* d = &v->definition;
  const uint32_t c = v->cycle_counter;
  double rpm = (rpm_then + d->bias[c % (uint32_t)d->bias_count]) * d->scale[c % (uint32_t)d->scale_count];
  if (!(rpm >= d->minrpm)) rpm = d->minrpm;
  const sound_table* t = d->table;
  int r0, r1, c0, c1;
  float l, g;
  bracket(t->cells, t->rows, t->columns, 0, (float)rpm, &r0, &r1, &l);
  bracket(t->cells, t->columns, 1, 1, load, &c0, &c1, &g);
  v->cycle_counter = c + 1;
  v->firing_frequency = (float)clampd_defined(rpm * d->firings_per_rev / 60.0, 5, engine_sound_rate / 2);
  const int k = t->columns;
  start_player(&v->players[0], &t->cells[r0 * k + c0], (1 - l) * (1 - g), c, v->firing_frequency);
  start_player(&v->players[1], &t->cells[r1 * k + c0], l * (1 - g), c, v->firing_frequency);
  start_player(&v->players[2], &t->cells[r0 * k + c1], (1 - l) * g, c, v->firing_frequency);
  start_player(&v->players[3], &t->cells[r1 * k + c1], l * g, c, v->firing_frequency);
}

}  // namespace

int engine_voice_ahead_due(engine_voice* v, int play_position, int waited, int* played) {
  const int play = play_position & (engine_voice_ring - 1);
  *played = 0;
  if (v->last_play >= 0) {
    const int moved = (play - v->last_play) & (engine_voice_ring - 1);
    *played = moved;
    const int took = waited ? 2 * moved : moved;
    if (took > v->frame_play[v->stretch]) v->frame_play[v->stretch] = took;
    v->stretch_played += moved;
    if (v->since_rewrite < engine_voice_ring) v->since_rewrite += moved;
    if (v->stretch_played >= engine_sound_rate / 2) {
      v->stretch = (v->stretch + 1) % 4;
      v->frame_play[v->stretch] = 0;
      v->stretch_played = 0;
    }
  }
  v->last_play = play;
  int longest = 0;
  for (int f : v->frame_play) longest = f > longest ? f : longest;
  const int ahead = longest + longest / 2;
  return ahead < engine_voice_ahead ? engine_voice_ahead : ahead > engine_voice_ahead_max ? engine_voice_ahead_max : ahead;
}

int engine_voice_samples_due(const engine_voice* v, int play_position, int ahead) {
  const int written = (v->write_position - play_position) & (engine_voice_ring - 1);
  if (v->fade_in) {
    // A new voice starts a quarter second on: its first stretch must not
    // reach round the ring to the play position.
    const int room = engine_voice_ahead_max - written;
    return ahead < room ? ahead : room > 0 ? room : 0;
  }
  return written < ahead ? ahead - written : 0;
}

namespace {

float voice_load(const engine_sound* d, float torque) {
  const double span = (double)d->hightorque - d->lowtorque;
  return span != 0 && std::isfinite(span) ? (float)clampd_defined((torque - d->lowtorque) / span, 0, 1) : 0.0f;
}

// n samples at the write position, the engine speed going from `from` to
// `to` over the first `ramp` of them and held after; a mark is kept at
// every mark position the note passes, so it can be written again from
// there.
void synthesize(engine_voice* v, int n, float from, float to, int ramp, float load) {
  const engine_sound* d = &v->definition;
  v->firing_frequency = (float)clampd_defined(v->firing_frequency, 5, engine_sound_rate / 2);
  uint32_t inc = phase_increment(v->firing_frequency);
  int t = v->write_position & (engine_voice_ring - 1);
  for (int j = 0; j < n; j++) {
    const float rpm_now = j < ramp ? from + (float)j / ramp * (to - from) : to;
    if (t % engine_voice_mark_spacing == 0) {
      engine_voice_mark* m = &v->marks[t / engine_voice_mark_spacing];
      m->firing_frequency = v->firing_frequency;
      m->rpm = rpm_now;
      m->firing_phase = v->firing_phase;
      m->cycle_counter = v->cycle_counter;
      for (int k = 0; k < 4; k++) m->players[k] = v->players[k];
    }
    float s = 0;
    for (int k = 0; k < engine_band_count; k++)
      s += d->band_gain[k] * v->history[(t - d->band_delay[k]) & (engine_voice_ring - 1)];
    for (engine_sample_player& p : v->players) {
      if (!p.data) continue;
      s += p.gain * p.data[p.position >> 10];
      const uint64_t next = (uint64_t)p.position + p.step;
      if (next >= (uint64_t)p.length * 1024u)
        p.data = nullptr;  // off the cell's end: silent until the next firing
      else
        p.position = (uint32_t)next;
    }
    v->history[t] = (float)clampd_defined(s, -16, 16);
    v->firing_phase += inc;
    if (v->firing_phase >= phase_one) {
      v->firing_phase -= phase_one;
      fire(v, rpm_now, load);
      inc = phase_increment(v->firing_frequency);
    }
    t = (t + 1) & (engine_voice_ring - 1);
    v->write_position = t;
  }
  if (n > 0) {
    v->previous_rpm = to;
    v->load = load;
  }
}

}  // namespace

int engine_voice_synthesize(engine_voice* v, int n, float rpm, float torque) {
  const engine_sound* d = &v->definition;
  synthesize(v, n, finite_or(v->previous_rpm, d->minrpm), finite_or(rpm, d->minrpm), n, voice_load(d, torque));
  return v->write_position;
}

int engine_voice_rewrite_due(const engine_voice* v, int play_position, int ahead, float rpm, float torque, int own) {
  if (v->fade_in) return -1;
  const int mask = engine_voice_ring - 1;
  const int play = play_position & mask;
  const int from = (play + engine_voice_margin + engine_voice_mark_spacing - 1) / engine_voice_mark_spacing *
                   engine_voice_mark_spacing & mask;
  const int written = (v->write_position - play) & mask;
  if (((from - play) & mask) >= written) return -1;
  const engine_sound* d = &v->definition;
  const float to = finite_or(rpm, d->minrpm);
  const float rpm_step = std::fabs(to - v->previous_rpm), load_step = std::fabs(voice_load(d, torque) - v->load);
  // A step of the engine speed well under what a firing's length shows
  // (a tenth of a percent) is the note held. The throttle opened or closed
  // (a step of load) is written at once; an engine speed that drifts as
  // the engine spins up or down, every 1/32 s of play: at 128 frames a
  // second, 0.65 s of note written again each frame would cost the own
  // engine four times as much.
  const int changed = rpm_step > 0.001f * std::fabs(v->previous_rpm) + 0.5f || load_step > 1.0f / 512;
  const int stepped = load_step > 1.0f / 16;
  if (!changed) return -1;
  if (own && (stepped || v->since_rewrite >= engine_voice_rewrite_every)) return from;
  if (written > ahead + engine_voice_ahead) return from;
  return -1;
}

int engine_voice_rewrite(engine_voice* v, int from, int n, float rpm, float torque, int ramp) {
  const engine_sound* d = &v->definition;
  const engine_voice_mark* m = &v->marks[(from & (engine_voice_ring - 1)) / engine_voice_mark_spacing];
  v->write_position = from & (engine_voice_ring - 1);
  v->firing_frequency = m->firing_frequency;
  v->firing_phase = m->firing_phase;
  v->cycle_counter = m->cycle_counter;
  for (int k = 0; k < 4; k++) v->players[k] = m->players[k];
  synthesize(v, n, finite_or(m->rpm, d->minrpm), finite_or(rpm, d->minrpm), ramp < 1 ? 1 : ramp,
             voice_load(d, torque));
  return v->write_position;
}

int engine_voice_resume_due(engine_voice* v, int play_position) {
  // A stream's play position stops at the end of the fade after the note;
  // one further on (a driver that plays on) is past the note all the same.
  // The note is never written more than the most ahead and a fade (resumed
  // after a fade the position was still in): one that far is ahead.
  const int past = (play_position - v->write_position) & (engine_voice_ring - 1);
  if (past == 0 || past >= engine_voice_ring - engine_voice_ahead_max - engine_voice_fade) return 0;
  // Caught inside the fade, the position plays it out: the note comes back
  // after it, rather than from a level the fade has left.
  v->write_position = (past <= engine_voice_fade ? v->write_position + engine_voice_fade : play_position) &
                      (engine_voice_ring - 1);
  v->fade_in = 1;
  return 1;
}

// Centred on 128, the platform's silence: centred on 127, every engine heard
// would pull the mix a step down, forty of them a loud offset and clipping.
void engine_voice_bytes(const engine_voice* v, int n, uint8_t* out) {
  const int start = v->write_position - n;
  for (int i = 0; i < n; i++) {
    const float s = v->history[(start + i) & (engine_voice_ring - 1)];
    out[i] = (uint8_t)clampd_defined(std::lround(s * 127.0f + 128.0f), 0, 255);
  }
}

int engine_voice_stretch(engine_voice* v, int n, uint8_t* out) {
  engine_voice_bytes(v, n, out);
  if (n <= 0) return 0;
  if (v->fade_in) {
    for (int i = 0; i < n && i < engine_voice_fade; i++)
      out[i] = (uint8_t)std::lround(128 + (out[i] - 128) * (i + 1.0) / engine_voice_fade);
    v->fade_in = 0;
  }
  const int last = out[n - 1] - 128;
  for (int i = 0; i < engine_voice_fade; i++)
    out[n + i] = (uint8_t)std::lround(128 + last * (engine_voice_fade - 1.0 - i) / engine_voice_fade);
  return n + engine_voice_fade;
}

float doppler_factor(const float* lp, const float* lv, const float* sp, const float* sv) {
  double n[3], d2 = 0;
  for (int i = 0; i < 3; i++) {
    n[i] = (double)lp[i] - sp[i];
    d2 += n[i] * n[i];
  }
  if (!std::isfinite(d2)) return 1;
  if (!(d2 > 1.0 / 1024)) return 1;
  const double d = std::sqrt(d2);
  double ln = 0, sn = 0;
  for (int i = 0; i < 3; i++) {
    ln += lv[i] * n[i] / d;
    sn += sv[i] * n[i] / d;
  }
  if (!std::isfinite(ln) || !std::isfinite(sn)) return 1;
  const double num = 1 - ln / speed_of_sound, den = 1 - sn / speed_of_sound;
  // Closing at or past the speed of sound: a fixed ceiling, continuous with
  // the ratio where it reaches 8.
  if (den <= 0 || num > 8 * den) return 8;
  return (float)(num / den);
}

sound_placement place_sound(const float* position, const float* velocity, float pre_gain, float post_gain,
                            float base_rate) {
  double to[3], d2 = 0;
  for (int i = 0; i < 3; i++) {
    to[i] = (double)position[i] - listener.position[i];
    d2 += to[i] * to[i];
  }
  const double d = std::sqrt(d2);
  const double den = (d - 1) / 48 + 1;
  const double a = den > 1 ? 1 / den : 1;
  sound_placement out;
  const double level = clampd_defined(pre_gain * a, 0, 1) * post_gain * 32767.0;
  out.volume = (int)clampd_defined(std::trunc(level), 0, 32767);
  out.rate = (int)clampd_defined(std::trunc(doppler_factor(listener.position, listener.velocity, position, velocity) *
                                   (double)base_rate),
                        100, 1000000);
  double p = 0;
  if (d2 >= 1.0 / 1024 && std::isfinite(d2)) {
    const float* o = listener.orientation;
    p = (to[0] * o[0] + to[1] * o[3] + to[2] * o[6]) / d;
  }
  out.pan = (int)std::trunc(clampd_defined(p, -1, 1) * 32767);
  return out;
}

float engine_slot_gain(int slot, float master, int hidden) {
  const double g = master * volume * 0.1;
  if (hidden) return 0;
  return (float)(slot == game_state.viewed_slot ? g : g * comp_volume * 0.1);
}

// A frame lasts as long as the machine takes, and the note must cover it:
// each competitor's note is written ahead of its play position by half
// again the longest frame lately, up to what the ring holds. The
// listener's own engine is written that far ahead at any frame rate, so
// the first stall after steady frames is covered too; and because a note
// written 0.65 s ahead would answer the throttle 0.65 s late, it is written
// again when its engine speed or load changed, from the synthesis
// state kept at a mark just past the play position: the player hears the
// throttle a frame and a few milliseconds later, however far ahead the
// note runs, and the note written again continues the one played. Only
// the own engine is written again so (0.65 s of synthesis a frame at most,
// at most 32 times a second of play unless the throttle moved): 160 voices
// written again would cost more than the frame.
// The voice's sound is
// a stream: its play position waits at the end of the last write, never
// running on into the ring's sound of 0.74 s before, however long the
// frame. Each write ends in a fade to silence, which only a frame longer
// than the note written plays, and the note resumes from the waiting
// position faded in: such a gap has no clicks at its edges.
//
// The own engine must be heard in any crowd. The mixer hears only its
// loudest voice sides, and a pan puts up to twice a sound's centred level
// on one side: a competitor beside the rider at 8/10 volume outranked the
// own engine, centred at full volume, and at a crowded gate the own engine
// was not heard at all. So a competitor's volume is divided by 1 + |pan|,
// which keeps its louder side at its centred level, and the viewed engine
// is placed last, which puts it first among the sides of its level.
void update_sound_scene(float master) {
  static uint8_t bytes[engine_voice_ahead_max + engine_voice_fade];
  const int viewed = game_state.viewed_slot;
  const int first = viewed >= 0 && viewed < RIDER_SLOT_COUNT ? viewed + 1 : 0;
  for (int step = 0; step < RIDER_SLOT_COUNT; step++) {
    const int i = (first + step) % RIDER_SLOT_COUNT;
    const rider* r = rider_slots[i];
    engine_voice* v = &engine_voices[i];
    if (!r || !v->sound) continue;
    const float gain = engine_slot_gain(i, master, rider_hidden(i));
    const int play = sound_get_position(v->sound);
    const int own = i == game_state.viewed_slot;
    const int waited = engine_voice_resume_due(v, play);
    int moved;
    int ahead = engine_voice_ahead_due(v, play, waited, &moved);
    if (own) ahead = engine_voice_ahead_max;
    const float rpm = rider_engine_rpm(r), torque = rider_engine_torque(r);
    int n = 0;
    const int from = engine_voice_rewrite_due(v, play, ahead, rpm, torque, own);
    if (from >= 0) {
      // The engine speed read this frame glides in over about a frame.
      n = (play + ahead - from) & (engine_voice_ring - 1);
      engine_voice_rewrite(v, from, n, rpm, torque, moved < 256 ? 256 : moved > 4410 ? 4410 : moved);
      v->since_rewrite = 0;
    } else {
      n = engine_voice_samples_due(v, play, ahead);
      if (n > 0) engine_voice_synthesize(v, n, rpm, torque);
    }
    if (n > 0) {
      const int length = engine_voice_stretch(v, n, bytes);
      sound_write(v->sound, length, bytes, (v->write_position - n) & (engine_voice_ring - 1));
    }
    float position[3] = {0, 0, 0}, velocity[3] = {0, 0, 0};
    if (dBodyID body = rider_frame_body(r)) {
      const dReal* p = dBodyGetPosition(body);
      const dReal* u = dBodyGetLinearVel(body);
      for (int k = 0; k < 3; k++) position[k] = (float)p[k], velocity[k] = (float)u[k];
    }
    sound_placement pl = place_sound(position, velocity, v->presence_gain, gain, engine_sound_rate);
    if (i != game_state.viewed_slot) pl.volume = (int)(pl.volume / (1 + std::fabs(pl.pan / 32767.0)));
    sound_set_rate(v->sound, pl.rate);
    sound_set_volume(v->sound, pl.volume);
    sound_set_pan(v->sound, pl.pan);
  }
  const float g = (float)(master * volume * 0.1 * comp_volume * 0.1);
  for (int i = 0; i < script_sound_count; i++) {
    script_sound* s = &script_sounds[i];
    if (!s->sound) continue;
    const sound_placement pl = place_sound(s->position, s->velocity, s->volume, g, s->frequency);
    sound_set_rate(s->sound, pl.rate);
    sound_set_volume(s->sound, pl.volume);
    sound_set_pan(s->sound, pl.pan);
  }
}

int script_sound_load(const char* name) {
  if (script_sound_count >= script_sound_max || !name) return -1;
  audio_sound* sound = nullptr;
  for (int i = 0; i < script_sound_count; i++)
    if (std::strcmp(script_sounds[i].name, name) == 0) {
      sound = sound_clone(script_sounds[i].sound);
      break;
    }
  if (!sound) {
    stream s;
    if (!stream_open_name(&s, name, "rb")) {
      console_printf("Can't open sound '%.512s'\n", name);
      return -1;
    }
    uint8_t* bytes = nullptr;
    uint32_t count = 0, capacity = 0;
    uint8_t chunk[8192];
    int held = -1, ok = 1;
    for (uint32_t got; ok && (got = stream_read(&s, chunk, sizeof chunk)) > 0;) {
      for (uint32_t i = 0; i < got; i++) {
        if (held < 0) {
          held = 1;
          continue;
        }
        held = -1;
        if (count >= script_sound_max_bytes) {
          console_printf("Sound '%.512s' is longer than %u samples\n", name, script_sound_max_bytes);
          ok = 0;
          break;
        }
        if (count == capacity) {
          capacity = capacity ? capacity * 2 : 16384;
          uint8_t* more = static_cast<uint8_t*>(check_realloc(bytes, capacity));
          if (!more) {
            ok = 0;
            break;
          }
          bytes = more;
        }
        // The high byte of a signed 16-bit sample, top bit flipped: 8-bit unsigned.
        bytes[count++] = (uint8_t)(chunk[i] ^ 0x80);
      }
    }
    stream_close_file(&s);
    if (ok && count == 0) console_printf("Sound '%.512s' holds no sample\n", name);
    if (ok && count > 0 && sound_output.audio) sound = sound_create(sound_output.audio, (int)count, bytes, 0);
    check_free(bytes);
  }
  if (!sound) return -1;
  script_sound* e = &script_sounds[script_sound_count];
  *e = {};
  e->sound = sound;
  e->name = intern_string(name);
  sound_set_loop(sound, 0);
  sound_set_volume(sound, 0);
  return script_sound_count++;
}

static script_sound* script_sound_at(int index) {
  return index >= 0 && index < script_sound_count ? &script_sounds[index] : nullptr;
}

int script_sound_start(int index) {
  script_sound* s = script_sound_at(index);
  return s ? sound_play(s->sound) : 0;
}

int script_sound_stop(int index) {
  script_sound* s = script_sound_at(index);
  return s ? sound_stop(s->sound) : 0;
}

int script_sound_set_loop(int index, int flag) {
  script_sound* s = script_sound_at(index);
  return s ? sound_set_loop(s->sound, flag != 0) : 0;
}

int script_sound_set_freq(int index, float hz) {
  script_sound* s = script_sound_at(index);
  if (!s || !std::isfinite(hz)) return 0;
  s->frequency = hz;
  return 1;
}

int script_sound_set_volume(int index, float v) {
  script_sound* s = script_sound_at(index);
  if (!s || !std::isfinite(v)) return 0;
  s->volume = v;
  return 1;
}

int script_sound_set_position(int index, const float* xyz) {
  script_sound* s = script_sound_at(index);
  if (!s || !xyz || !finite3(xyz)) return 0;
  std::memcpy(s->position, xyz, sizeof s->position);
  return 1;
}

int script_sound_set_velocity(int index, const float* xyz) {
  script_sound* s = script_sound_at(index);
  if (!s || !xyz || !finite3(xyz)) return 0;
  std::memcpy(s->velocity, xyz, sizeof s->velocity);
  return 1;
}

void script_sounds_free() {
  for (int i = 0; i < script_sound_count; i++) {
    if (script_sounds[i].sound) sound_free(script_sounds[i].sound);
    script_sounds[i] = {};
  }
  script_sound_count = 0;
}

void sound_scene_install_hooks() {
  race_sound.load_engine_sound = engine_voice_load_slot;
  race_sound.free_engine_voice = engine_voice_free_slot;
  race_sound.set_engine_presence = engine_voice_set_presence;
  race_sound.free_script_sounds = script_sounds_free;
}
