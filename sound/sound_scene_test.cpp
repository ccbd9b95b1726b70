#include "sound/sound_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "bike/rider.h"
#include "bike/rider_record.h"
#include "bike/rider_setters.h"
#include "core/file.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "core/stream.h"
#include "platform/audio.h"
#include "race/game_state.h"
#include "race/listener.h"
#include "race/race_reset.h"
#include "race/race_state.h"
#include "race/test_support_race.h"
#include "sound/engine_sound.h"
#include "sound/engine_voice.h"
#include "sound/sound_cache.h"
#include "sound/sound_output.h"
#include "sound/sound_table.h"
#include "sound/volume_settings.h"
#include "testing/test_env.h"

namespace {

// A driver that records what the scene asks of it.
struct recorded_sound {
  std::vector<uint8_t> bytes;
  int clone_of = -1;
  int position = 0;
};
std::vector<recorded_sound*> sounds;
std::vector<std::string> calls;
int creates = 0;

audio_sound* rec_create(void*, int length, const uint8_t* samples, int) {
  creates++;
  recorded_sound* s = new recorded_sound;
  s->bytes.assign(samples, samples + length);
  sounds.push_back(s);
  return reinterpret_cast<audio_sound*>(s);
}
audio_sound* rec_clone(audio_sound* from) {
  recorded_sound* s = new recorded_sound(*reinterpret_cast<recorded_sound*>(from));
  sounds.push_back(s);
  calls.push_back("clone");
  return reinterpret_cast<audio_sound*>(s);
}
void rec_free(audio_sound* s) {
  for (auto& p : sounds)
    if (p == reinterpret_cast<recorded_sound*>(s)) p = nullptr;
  delete reinterpret_cast<recorded_sound*>(s);
}
int rec_call(const char* what, int v) {
  calls.push_back(std::string(what) + " " + std::to_string(v));
  return 1;
}
int rec_play(audio_sound*) { return rec_call("play", 0); }
int rec_stop(audio_sound*) { return rec_call("stop", 0); }
int rec_rate(audio_sound*, int v) { return rec_call("rate", v); }
int rec_volume(audio_sound*, int v) { return rec_call("volume", v); }
int rec_pan(audio_sound*, int v) { return rec_call("pan", v); }
int rec_loop(audio_sound*, int v) { return rec_call("loop", v); }
int rec_position(audio_sound* s) { return reinterpret_cast<recorded_sound*>(s)->position; }
int rec_write(audio_sound* s, int length, const uint8_t* bytes, int position) {
  recorded_sound* r = reinterpret_cast<recorded_sound*>(s);
  for (int i = 0; i < length; i++) r->bytes[(position + i) % r->bytes.size()] = bytes[i];
  return 1;
}
const audio_driver recording_driver = {nullptr, nullptr, nullptr, nullptr, nullptr, rec_create, rec_clone, rec_free,
                                       rec_play, rec_stop, rec_rate, rec_volume, rec_pan, rec_loop, rec_position,
                                       rec_write};

std::string write_raw(const std::string& name, const std::vector<int16_t>& samples, bool odd_byte = false) {
  const std::string path = std::string(test_root()) + "/" + name;
  std::ofstream out(path, std::ios::binary);
  for (int16_t v : samples) out.put((char)(v & 0xff)).put((char)((v >> 8) & 0xff));
  if (odd_byte) out.put('z');
  return path;
}

class SoundScene : public ::testing::Test {
 protected:
  void SetUp() override {
    audio_current_driver = &recording_driver;
    sound_output.audio = &sound_output;  // any non-null handle
    listener = {{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
    calls.clear();
    creates = 0;
  }
  void TearDown() override {
    script_sounds_free();
    for (auto& v : engine_voices) engine_voice_free_slot((int)(&v - engine_voices));
    audio_current_driver = nullptr;
    sound_output.audio = nullptr;
    for (auto* s : sounds) delete s;
    sounds.clear();
    volume = 10;
    comp_volume = 8;
  }
};

// The strongest repeat period of a signal by autocorrelation, as a
// frequency: the shortest lag whose correlation comes within 10% of the best.
double fundamental(const std::vector<float>& x, double rate, double lo_hz, double hi_hz) {
  const int min_lag = (int)(rate / hi_hz), max_lag = (int)(rate / lo_hz);
  std::vector<double> r(max_lag + 2, 0);
  double best = 0;
  for (int lag = min_lag; lag <= max_lag + 1; lag++) {
    double sum = 0, e0 = 0, e1 = 0;
    for (size_t i = 0; i + lag < x.size(); i++) {
      sum += x[i] * x[i + lag];
      e0 += x[i] * x[i];
      e1 += x[i + lag] * x[i + lag];
    }
    r[lag] = e0 > 0 && e1 > 0 ? sum / std::sqrt(e0 * e1) : 0;
    if (r[lag] > best) best = r[lag];
  }
  for (int lag = min_lag + 1; lag <= max_lag; lag++)
    if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
      // Parabolic peak for a fractional lag.
      const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
      const double den = a - 2 * b + c;
      const double shift = den != 0 ? 0.5 * (a - c) / den : 0;
      return rate / (lag + shift);
    }
  return 0;
}

// Held engine speed and torque for `seconds`; the last quarter second.
std::vector<float> hold(engine_voice* v, float rpm, float torque, double seconds) {
  std::vector<float> out;
  const int total = (int)(seconds * engine_sound_rate);
  for (int done = 0; done < total; done += 8820) {
    const int n = std::min(8820, total - done);
    engine_voice_synthesize(v, n, rpm, torque);
    for (int i = 0; i < n; i++) out.push_back(v->history[(v->write_position - n + i) & 32767]);
  }
  return std::vector<float>(out.end() - engine_sound_rate / 4, out.end());
}

TEST_F(SoundScene, HeldEngineSpeedGivesTheFiringFrequency) {
  sound_output.audio = nullptr;  // synthesis needs no sound
  struct held {
    int builtin;
    float rpm;
    float firings;
  } const cases[] = {{0, 6000, 0.5f}, {0, 9000, 0.5f}, {1, 4000, 1}, {1, 11000, 1}, {2, 7000, 1}};
  for (const held& h : cases) {
    engine_voice* v = &engine_voices[0];
    load_engine_sound(v, nullptr, nullptr);
    v->definition = *engine_sound_builtin(h.builtin);
    const sound_table_cell* first = &v->definition.table->cells[0];
    for (auto& p : v->players) p = {first->samples, (uint32_t)first->sample_count, 0, 0, 0};
    const double want = h.rpm * h.firings / 60;
    const double got = fundamental(hold(v, h.rpm, 0, 1.5), engine_sound_rate, 20, 400);
    EXPECT_NEAR(got, want, want * 0.02) << h.builtin << " at " << h.rpm;
  }
}

TEST_F(SoundScene, ShippedDefinitionsFireAtTheirRate) {
  ASSERT_TRUE(race_test_make_data());
  sound_output.audio = nullptr;
  struct held {
    const char* file;
    float firings;
    float rpm;
    float torque;
  } const cases[] = {{"@default250f.braap", 0.5f, 6500, 10}, {"@default450f.braap", 0.5f, 3000, 0},
                     {"@default125.braap", 1, 9000, 16}, {"@default50.braap", 1, 5000, 1}};
  for (const held& h : cases) {
    engine_voice* v = &engine_voices[0];
    load_engine_sound(v, nullptr, nullptr);
    stream* s = stream_open(h.file, "rb");
    ASSERT_NE(s, nullptr) << h.file;
    engine_sound_parse(&v->definition, s, h.file);
    stream_close(s);
    v->definition.firings_per_rev = h.firings;
    ASSERT_STRNE(v->definition.table->name, "default_four_stroke") << h.file;
    const double want = h.rpm * h.firings / 60;
    const double got = fundamental(hold(v, h.rpm, h.torque, 1.0), engine_sound_rate, 20, 400);
    EXPECT_NEAR(got, want, want * 0.02) << h.file;
  }
  sound_tables_free();
  sound_samples_free();
}

// The shipped notes swell as the throttle opens and the engine spins up:
// held at engine speeds across the range, full throttle on the limiter is
// at least 6 dB above idle, and closing the throttle (no load) is never
// louder than holding it at the same speed, nor than full throttle at the
// top. (A pipe that rings at mid revs once made the engine swell when the
// rider shut off on the limiter.)
TEST_F(SoundScene, ShippedNotesGrowWithThrottleAndRevs) {
  ASSERT_TRUE(race_test_make_data());
  sound_output.audio = nullptr;
  const char* const files[] = {"@default50.braap", "@default125.braap", "@default250.braap", "@default250f.braap",
                               "@default450f.braap"};
  for (const char* file : files) {
    engine_voice* v = &engine_voices[0];
    load_engine_sound(v, nullptr, nullptr);
    stream* st = stream_open(file, "rb");
    ASSERT_NE(st, nullptr) << file;
    engine_sound_parse(&v->definition, st, file);
    stream_close(st);
    const engine_sound d = v->definition;
    auto level = [&](float rpm, int load) {
      load_engine_sound(v, nullptr, nullptr);
      v->definition = d;
      double power = 0;
      const std::vector<float> x = hold(v, rpm, load ? d.hightorque : d.lowtorque, 1.0);
      for (float s : x) power += (double)s * s;
      return 10 * std::log10(power / x.size() + 1e-20);
    };
    std::string table;
    const float top = 13000;
    const double idle = level(d.minrpm, 0), full_top = level(top, 1);
    table += "idle " + std::to_string(idle) + " full at top " + std::to_string(full_top) + "\n";
    EXPECT_GE(full_top, idle + 6) << file;
    for (float rpm = 2000; rpm <= top; rpm += 1000) {
      const double closed = level(rpm, 0), held = level(rpm, 1);
      table += std::to_string((int)rpm) + ": closed " + std::to_string(closed) + " held " + std::to_string(held) + "\n";
      EXPECT_LE(closed, held) << file << " at " << rpm;
      EXPECT_LE(closed, full_top) << file << " at " << rpm;
    }
    if (::testing::Test::HasFailure()) ADD_FAILURE() << file << "\n" << table;
  }
  sound_tables_free();
  sound_samples_free();
}

TEST_F(SoundScene, FullLoadIsFourTimesNoLoadOnTheBuiltIn) {
  sound_output.audio = nullptr;
  double peak[2] = {0, 0};
  for (int load = 0; load < 2; load++) {
    engine_voice* v = &engine_voices[1];
    load_engine_sound(v, nullptr, nullptr);
    for (float s : hold(v, 7000, load ? 2.5f : -2.5f, 1.0)) peak[load] = std::max(peak[load], (double)std::fabs(s));
  }
  ASSERT_GT(peak[0], 0.01);
  EXPECT_NEAR(peak[1] / peak[0], 4.0, 1e-3);

  // Equal torque bounds cannot divide by zero: load 0.
  engine_voice* v = &engine_voices[1];
  load_engine_sound(v, nullptr, nullptr);
  v->definition.hightorque = v->definition.lowtorque;
  for (float s : hold(v, 7000, 5, 0.5)) ASSERT_TRUE(std::isfinite(s));
}

// A voice's ring is allocated on its first load, kept for the slot's next
// rider (silent again) and freed once at shut-down, so a slot reloaded race
// after race neither grows nor leaks.
TEST_F(SoundScene, VoiceRingIsKeptForTheSlotAndFreedAtShutDown) {
  sound_output.audio = nullptr;
  engine_voices_free();  // rings of earlier tests were made untracked
  setenv("BK_CHECK_ALLOC", "1", 1);
  check_reset_for_tests();
  engine_voice* v = &engine_voices[5];
  EXPECT_EQ(v->history, nullptr);
  load_engine_sound(v, nullptr, nullptr);
  ASSERT_NE(v->history, nullptr);
  const float* ring = v->history;
  const uint32_t loaded = check_live_count();
  engine_voice_synthesize(v, 4000, 9000, 2);
  engine_voice_free_slot(5);
  load_engine_sound(v, nullptr, nullptr);
  EXPECT_EQ(v->history, ring);
  EXPECT_EQ(check_live_count(), loaded);
  int loud = 0;
  for (int i = 0; i < engine_voice_ring; i++) loud += v->history[i] != 0;
  EXPECT_EQ(loud, 0);
  engine_voices_free();
  EXPECT_EQ(v->history, nullptr);
  EXPECT_EQ(check_live_count(), loaded - 1);
  unsetenv("BK_CHECK_ALLOC");
  check_reset_for_tests();
}

// A new voice's stream waits at the start of its ring, silent: its first
// stretch is written at once, 11025 samples (a quarter second) on, and the
// next when the play position comes within the write-ahead.
TEST_F(SoundScene, NewVoiceStartsItsNoteAQuarterSecondOnAndSettlesAhead) {
  engine_voice* v = &engine_voices[2];
  load_engine_sound(v, nullptr, nullptr);
  static uint8_t bytes[engine_voice_ahead_max + engine_voice_fade];
  int play = 0;
  std::vector<int> written;
  for (int frame = 0; frame < 24; frame++) {
    const int waited = engine_voice_resume_due(v, play);
    int played;
    const int n = engine_voice_samples_due(v, play, engine_voice_ahead_due(v, play, waited, &played));
    written.push_back(n);
    engine_voice_synthesize(v, n, 5000, 0);
    engine_voice_stretch(v, n, bytes);
    play = (play + 735) & 32767;  // a 60 fps frame at 44100 Hz
  }
  EXPECT_EQ(written[0], 4410);
  for (int f = 1; f < 16; f++) EXPECT_EQ(written[f], 0) << f;
  for (int f = 16; f < 24; f++) EXPECT_EQ(written[f], 735) << f;
  EXPECT_EQ(v->write_position, (play - 735 + 4410) & 32767);
  // The new sound was made silent, looping, quiet and playing.
  ASSERT_NE(v->sound, nullptr);
  EXPECT_EQ(reinterpret_cast<recorded_sound*>(v->sound)->bytes, std::vector<uint8_t>(32768, 128));
  // A stream: the platform holds its play position at the end of the last
  // write rather than play the ring's old contents.
  EXPECT_EQ(calls, (std::vector<std::string>{"loop 3", "volume 0", "play 0"}));
}

// Whether the note written ahead is written again this frame, and from
// where. Writing the own engine's 0.65 s again costs four times its
// plain synthesis, so a drifting engine speed waits for the interval while
// a throttle step goes at once; nothing is written again that a fade-in
// will replace or that holds no note yet at the mark; and a competitor
// that was the own engine until now comes back to its own write-ahead.
// The play position sits near the ring's end, so the mark wraps to 512.
TEST_F(SoundScene, RewriteWaitsForAChangeAndItsTurn) {
  engine_voice* v = &engine_voices[2];
  load_engine_sound(v, nullptr, nullptr);
  const float idle = v->definition.lowtorque, open = v->definition.hightorque;  // load 0 and 1
  const int play = 32000, from = 512, never = -1;
  struct rewrite_case {
    const char* name;
    int own, fade_in, written, ahead, since_rewrite;
    float rpm, torque;
    int expected;
  } const cases[] = {
      {"own, throttle opened", 1, 0, engine_voice_ahead_max, engine_voice_ahead_max, 0, 3000, open, from},
      {"own, drifting, just under the interval", 1, 0, engine_voice_ahead_max, engine_voice_ahead_max,
       engine_voice_rewrite_every - 1, 3100, idle, never},
      {"own, drifting, at the interval", 1, 0, engine_voice_ahead_max, engine_voice_ahead_max,
       engine_voice_rewrite_every, 3100, idle, from},
      {"own, held within a tenth of a percent", 1, 0, engine_voice_ahead_max, engine_voice_ahead_max,
       engine_voice_ring, 3002, idle, never},
      {"own, about to fade in", 1, 1, engine_voice_ahead_max, engine_voice_ahead_max, engine_voice_ring, 9000, open,
       never},
      {"own, nothing written at the mark", 1, 0, (from - play) & 32767, engine_voice_ahead_max, engine_voice_ring,
       9000, open, never},
      {"competitor, still written 0.65 s ahead", 0, 0, engine_voice_ahead_max, engine_voice_ahead, 0, 3100, idle,
       from},
      {"competitor at its own write-ahead", 0, 0, engine_voice_ahead, engine_voice_ahead, engine_voice_ring, 9000,
       open, never},
  };
  for (const rewrite_case& c : cases) {
    SCOPED_TRACE(c.name);
    v->previous_rpm = 3000;
    v->load = 0;
    v->fade_in = c.fade_in;
    v->write_position = (play + c.written) & 32767;
    v->since_rewrite = c.since_rewrite;
    EXPECT_EQ(engine_voice_rewrite_due(v, play, c.ahead, c.rpm, c.torque, c.own), c.expected);
  }
}

// The own rider's voice in a race session on the recording driver, played
// as the platform plays a stream: its play position waits at the end of
// the last write.
struct played_stream {
  engine_voice* v = nullptr;
  recorded_sound* ring = nullptr;
  int stream_end = 0;
  // The voice is the listener's own engine, or a competitor's heard from
  // another rider's seat.
  bool open(bool own = true) {
    race_test_open();
    sound_scene_install_hooks();
    const int line_up[RIDER_SLOT_COUNT] = {line_up_local};
    if (reset_session(line_up, 0, 0, 0, 3, 0) != 1) return false;
    game_state.viewed_slot = own ? 0 : 1;
    v = &engine_voices[0];
    ring = reinterpret_cast<recorded_sound*>(v->sound);
    return ring != nullptr;
  }
  // A frame that plays `played` samples, or up to the end of the last
  // write; 1 when it waited there.
  int frame(int played) {
    const int room = (stream_end - ring->position) & 32767;
    ring->position = (ring->position + std::min(played, room)) & 32767;
    update_sound_scene(1);
    stream_end = (v->write_position + engine_voice_fade) & 32767;
    return played > room;
  }
  int ahead() const { return (v->write_position - ring->position) & 32767; }
  void close() {
    for (int i = 0; i < RIDER_SLOT_COUNT; i++) engine_voice_free_slot(i);
    game_state.viewed_slot = RIDER_NO_SLOT;
    race_test_close();
  }
};

// Frames of a steady length, from a 128th of a second to one second. The
// listener's own engine is written as far ahead as the ring allows (0.65 s
// of note) at any frame rate, so the play position never waits at a frame
// the ring can cover, the first one too. A competitor's note is written
// half again the longest frame lately ahead: after the first frames, which
// the scene cannot foresee, it covers every frame the ring can hold, and
// comes to 0.1 s at normal frames. A longer frame waits with the most
// written ahead. No write ever reaches the play position from behind, nor
// is a note written that far ahead taken for one the play position has
// passed.
TEST_F(SoundScene, WriteAheadCoversTheFramesTheRingHolds) {
  for (const bool own : {true, false})
    for (const int frame : {344, 1470, 11025, 14700, 22050, 44100}) {
      SCOPED_TRACE(std::string(own ? "own" : "a competitor's") + " engine, frames of " + std::to_string(frame) +
                   " samples");
      played_stream s;
      ASSERT_TRUE(s.open(own));
      int waits = 0, most = 0;
      for (int f = 0; f < 40; f++) {
        const int waited = s.frame(frame);
        if (f >= (own ? 1 : 3)) waits += waited;
        ASSERT_LE((s.stream_end - s.ring->position) & 32767, engine_voice_ahead_max + engine_voice_fade);
        most = std::max(most, s.ahead());
      }
      if (frame <= engine_voice_ahead_max) {
        EXPECT_EQ(waits, 0);
        EXPECT_GE(s.ahead(), own ? (int)engine_voice_ahead_max : std::min(frame + frame / 2, (int)engine_voice_ahead_max));
      } else {
        EXPECT_EQ(waits, own ? 39 : 37);
        EXPECT_EQ(most, engine_voice_ahead_max);
        // Written the most ahead after a frame that ended inside the fade,
        // then a frame that plays nothing (a paused race): the note stays.
        s.frame(s.ahead() + 100);
        const int written_to = s.v->write_position;
        const std::vector<uint8_t> bytes = s.ring->bytes;
        EXPECT_EQ(s.frame(0), 0);
        EXPECT_EQ(s.v->write_position, written_to);
        EXPECT_TRUE(s.ring->bytes == bytes);
      }
      if (!own && frame < 2940) {
        EXPECT_EQ(s.ahead(), engine_voice_ahead);  // no more than 0.1 s at normal frames
      }
      s.close();
    }
}

// The own engine's throttle opened and closed right after a half-second
// stall, which the note written ahead rides out: the first stall after
// steady frames, and one after another stall. However far ahead the note
// is written, the new engine speed is in the ring a frame later from a
// small margin past the play position on; what the mixer may be playing
// meanwhile (the margin) stays as it was, and the note written again
// continues it with no step larger than the note's own.
TEST_F(SoundScene, ThrottleIsWrittenWithinAFrameOfThePlayPositionAfterAStall) {
  struct stall_case {
    const char* name;
    std::vector<int> before;  // frames between the steady ones and the stall
  } const cases[] = {{"after steady frames", {}}, {"after another stall", {22050, 344, 344, 344, 344}}};
  for (const stall_case& c : cases) {
    SCOPED_TRACE(c.name);
    played_stream s;
    ASSERT_TRUE(s.open());
    rider* r = rider_slots[0];
    const double firings = s.v->definition.firings_per_rev;
    auto set_engine = [&](float rpm, float throttle) {
      r->engine_speed = (float)(rpm * 2 * M_PI / 60);
      rider_set_throttle(r, throttle);
    };
    set_engine(3000, 0);
    for (int f = 0; f < 200; f++) s.frame(344);
    for (int f : c.before) s.frame(f);
    EXPECT_EQ(s.frame(22050), 0) << "the stall is covered";
    for (const float rpm : {9000.0f, 3000.0f}) {
      set_engine(rpm, rpm > 3000 ? 1.0f : 0.0f);
      const std::vector<uint8_t> before = s.ring->bytes;
      EXPECT_EQ(s.frame(344), 0);
      const int play = s.ring->position;
      ASSERT_LE((s.stream_end - play) & 32767, engine_voice_ahead_max + engine_voice_fade);
      for (int i = 0; i < 1024; i++)
        ASSERT_EQ(s.ring->bytes[(play + i) & 32767], before[(play + i) & 32767]) << "written again at " << i;
      auto at = [&](int i) { return (int)s.ring->bytes[(play + i) & 32767]; };
      // From 0.05 s on (the margin and a short glide), 0.2 s of the note.
      std::vector<float> x;
      int own = 0;
      for (int i = 2205; i < 2205 + 8820; i++) {
        x.push_back(at(i) - 128.0f);
        own = std::max(own, std::abs(at(i) - at(i - 1)));
      }
      const double want = rpm * firings / 60;
      EXPECT_NEAR(fundamental(x, engine_sound_rate, 15, 400), want, want * 0.05) << rpm << " rpm";
      int join = 0;
      for (int i = 960; i < 1600; i++) join = std::max(join, std::abs(at(i) - at(i - 1)));
      EXPECT_LE(join, own);
    }
    s.close();
  }
}

// What a player hears of a frame that outlasts the note written ahead: the
// stream's play position waits at the end of the last write (as the
// platform's streams do), so the gap is silence; the note must fade out
// into it and fade back in at the play position, with no step at either
// edge larger than the note's own. A competitor's write-ahead grows after
// the gap and comes back to 0.1 s after a few seconds of short frames.
TEST_F(SoundScene, LongFrameFadesOutIntoItsGapAndBackIn) {
  played_stream s;
  ASSERT_TRUE(s.open(false));
  recorded_sound* ring = s.ring;
  engine_voice* v = s.v;
  for (int f = 0; f < 200; f++) s.frame(344);  // 1/128 s frames
  EXPECT_EQ(s.ahead(), 4410);
  const int note_end = v->write_position;
  // The note's own steps, over the last 0.1 s written.
  int own = 0;
  for (int i = note_end - 4410; i < note_end; i++)
    own = std::max(own, std::abs(ring->bytes[i & 32767] - ring->bytes[(i - 1) & 32767]));
  EXPECT_EQ(s.frame(44100), 1);  // a frame of one second
  EXPECT_EQ(ring->position, (note_end + engine_voice_fade) & 32767);
  // Into the gap: the note's last written sample on to silence.
  int into = 0;
  for (int i = note_end; i < note_end + engine_voice_fade; i++)
    into = std::max(into, std::abs(ring->bytes[i & 32767] - ring->bytes[(i - 1) & 32767]));
  EXPECT_EQ(ring->bytes[(note_end + engine_voice_fade - 1) & 32767], 128);
  EXPECT_LE(into, std::max(own / 4, 1));
  // Out of it: the note goes on from the waiting play position, faded in,
  // written further ahead.
  const int resumed = ring->position;
  EXPECT_GT(s.ahead(), 4410);
  EXPECT_LE(std::abs(ring->bytes[resumed] - 128), 1);
  int out = 0;
  for (int i = resumed + 1; i < resumed + engine_voice_fade; i++)
    out = std::max(out, std::abs(ring->bytes[i & 32767] - ring->bytes[(i - 1) & 32767]));
  EXPECT_LE(out, own);
  for (int f = 0; f < 400; f++) EXPECT_EQ(s.frame(344), 0) << f;
  EXPECT_EQ(s.ahead(), 4410);
  // A frame that ends inside the fade: the fade plays out to silence and
  // the note comes back after it, faded in.
  const int end = v->write_position;
  const std::vector<uint8_t> fade(ring->bytes.begin() + end, ring->bytes.begin() + end + engine_voice_fade);
  ASSERT_LT(end + engine_voice_fade, 32768);
  s.frame(4410 + 100);
  EXPECT_EQ(ring->position, end + 100);
  EXPECT_EQ(std::vector<uint8_t>(ring->bytes.begin() + end, ring->bytes.begin() + end + engine_voice_fade), fade);
  EXPECT_LE(std::abs(ring->bytes[end + engine_voice_fade] - 128), 1);
  EXPECT_GT(v->write_position, end + engine_voice_fade);
  s.close();
}

TEST_F(SoundScene, FallingEngineSpeedNeverReadsPastACell) {
  sound_output.audio = nullptr;
  // Exact-size sample data: the sanitizer sees any read past a cell.
  std::vector<int16_t> shortish(37);
  for (size_t i = 0; i < shortish.size(); i++) shortish[i] = (int16_t)(i * 800 - 14000);
  const std::string raw = write_raw("short.raw", shortish, true);
  const std::string table = std::string(test_root()) + "/falling.soundtable";
  std::ofstream(table) << "SOUNDTABLE 2 1\n2000 12000\n0\n7 -1 3 " << raw << "\n-1 5 " << raw << "\n";
  const sound_table* t = sound_table_find_or_load(table.c_str());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->cells[0].sample_count, 37);  // the odd byte is ignored
  engine_voice* v = &engine_voices[4];
  load_engine_sound(v, nullptr, nullptr);
  v->definition.table = t;
  for (auto& p : v->players) p = {t->cells[0].samples, 37, 0, 0, 0};
  float rpm = 14000;
  for (int frame = 0; frame < 40; frame++, rpm *= 0.85f) {
    engine_voice_synthesize(v, 1470, rpm, 1);
    for (int i = 0; i < engine_voice_ring; i++) ASSERT_TRUE(std::isfinite(v->history[i]) && std::fabs(v->history[i]) <= 16);
  }
  engine_voice_synthesize(v, 2000, NAN, NAN);
  for (int i = 0; i < engine_voice_ring; i++) ASSERT_TRUE(std::isfinite(v->history[i]));
  sound_tables_free();
  sound_samples_free();
}

TEST_F(SoundScene, PlacementByDistanceDopplerAndPan) {
  const float still[3] = {0, 0, 0};
  const float near[3] = {0.5f, 0, 0}, at49[3] = {0, 49, 0};
  EXPECT_EQ(place_sound(near, still, 1, 1, 44100).volume, 32767);
  EXPECT_EQ(place_sound(at49, still, 1, 1, 44100).volume, 16383);

  const float away[3] = {100, 0, 0}, there[3] = {10, 0, 0}, toward[3] = {100, 0, 0};
  EXPECT_NEAR(doppler_factor(there, away, still, still), 0.9123, 1e-4);
  EXPECT_NEAR(doppler_factor(there, still, still, toward), 1.0961, 1e-4);
  EXPECT_EQ(doppler_factor(still, away, still, toward), 1.0f);
  const float supersonic[3] = {1140.63f, 0, 0}, faster[3] = {2000, 0, 0}, nearly[3] = {1100, 0, 0};
  EXPECT_EQ(doppler_factor(there, still, still, supersonic), 8.0f);
  EXPECT_EQ(doppler_factor(there, still, still, faster), 8.0f);
  EXPECT_NEAR(doppler_factor(there, still, still, nearly), 8.0f, 0.01f);  // continuous where it reaches 8
  const float nan3[3] = {NAN, 0, 0};
  EXPECT_EQ(doppler_factor(there, nan3, still, still), 1.0f);
  EXPECT_EQ(doppler_factor(nan3, still, still, still), 1.0f);

  EXPECT_EQ(place_sound(still, still, 1, 1, 44100).pan, 0);
  const float right[3] = {20, 0, 0}, left[3] = {-20, 0, 0};
  EXPECT_EQ(place_sound(right, still, 1, 1, 44100).pan, 32767);
  EXPECT_EQ(place_sound(left, still, 1, 1, 44100).pan, -32767);
  listener.orientation[0] = -1;  // turned round: the right axis points along -x
  EXPECT_LT(place_sound(right, still, 1, 1, 44100).pan, 0);
  EXPECT_EQ(place_sound(right, still, 1, 1, 0).rate, 100);
  EXPECT_EQ(place_sound(right, supersonic, 1, 1, 1e9f).rate, 1000000);

  game_state.viewed_slot = 5;
  EXPECT_FLOAT_EQ(engine_slot_gain(5, 1, 0), 1.0f);
  EXPECT_FLOAT_EQ(engine_slot_gain(6, 1, 0), 0.8f);
  EXPECT_FLOAT_EQ(engine_slot_gain(5, 1, 1), 0.0f);
  EXPECT_FLOAT_EQ(engine_slot_gain(6, 0, 0), 0.0f);
  EXPECT_EQ(place_sound(near, still, 1, engine_slot_gain(5, 0, 0), 44100).volume, 0);
  game_state.viewed_slot = RIDER_NO_SLOT;
}

TEST_F(SoundScene, ScriptSounds) {
  const std::string horn = write_raw("horn.raw", {-32768, -1, 0, 32767}, true);
  write_raw("empty.raw", {});
  const std::string one = std::string(test_root()) + "/one.raw";
  std::ofstream(one) << "x";
  const int first = script_sound_load(horn.c_str());
  ASSERT_EQ(first, 0);
  EXPECT_EQ(creates, 1);
  EXPECT_EQ(reinterpret_cast<recorded_sound*>(script_sounds[0].sound)->bytes, (std::vector<uint8_t>{0, 127, 128, 255}));
  std::remove(horn.c_str());  // the second load reads no file
  EXPECT_EQ(script_sound_load(horn.c_str()), 1);
  EXPECT_EQ(creates, 1);
  EXPECT_EQ(calls[2], "clone");
  for (const std::string& bad : {std::string("nosuch.raw"), std::string(test_root()) + "/empty.raw", one})
    EXPECT_EQ(script_sound_load(bad.c_str()), -1) << bad;
  EXPECT_EQ(script_sound_count, 2);

  calls.clear();
  const float pos[3] = {0, 49, 0}, vel[3] = {0, 0, 0}, bad3[3] = {0, NAN, 0};
  EXPECT_EQ(script_sound_set_freq(1, 22050), 1);
  EXPECT_EQ(script_sound_set_volume(1, 1), 1);
  EXPECT_EQ(script_sound_set_position(1, pos), 1);
  EXPECT_EQ(script_sound_set_velocity(1, vel), 1);
  EXPECT_EQ(script_sound_set_freq(1, NAN), 0);
  EXPECT_EQ(script_sound_set_volume(1, INFINITY), 0);
  EXPECT_EQ(script_sound_set_position(1, bad3), 0);
  EXPECT_EQ(script_sounds[1].frequency, 22050);
  EXPECT_EQ(script_sounds[1].position[1], 49);
  for (int index : {-1, 2}) {
    EXPECT_EQ(script_sound_start(index), 0);
    EXPECT_EQ(script_sound_stop(index), 0);
    EXPECT_EQ(script_sound_set_loop(index, 1), 0);
    EXPECT_EQ(script_sound_set_freq(index, 1), 0);
    EXPECT_EQ(script_sound_set_volume(index, 1), 0);
    EXPECT_EQ(script_sound_set_position(index, pos), 0);
    EXPECT_EQ(script_sound_set_velocity(index, vel), 0);
  }
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(script_sound_set_loop(1, 7), 1);
  EXPECT_EQ(script_sound_start(1), 1);

  calls.clear();
  update_sound_scene(1);
  // Sound 0 has frequency 0 (clamped to 100 Hz) and volume 0; sound 1 at
  // 49 ft: half of the competitor volume. Rate, volume, pan in that order.
  EXPECT_EQ(calls, (std::vector<std::string>{"rate 100", "volume 0", "pan 0", "rate 22050", "volume 13106", "pan 0"}));
  calls.clear();
  update_sound_scene(0);
  EXPECT_EQ(calls[4], "volume 0");

  while (script_sound_count < 256) ASSERT_GE(script_sound_load(write_raw("horn.raw", {1, 2}).c_str()), 0);
  EXPECT_EQ(script_sound_load(write_raw("horn.raw", {1, 2}).c_str()), -1);
  script_sounds_free();
  EXPECT_EQ(script_sound_count, 0);
  EXPECT_EQ(script_sound_start(0), 0);
}

}  // namespace
