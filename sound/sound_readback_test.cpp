// The engine note of a real rider heard through the readback driver: a
// rider standing with the clutch pulled, revved by the throttle.
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bike/rider.h"
#include "bike/rider_engine.h"
#include "bike/rider_setters.h"
#include "bike/riders_step.h"
#include "core/race_clock.h"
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
#include "sound/sound_scene.h"
#include "sound/sound_table.h"

namespace {

// The frequency of the strongest repeat of x (autocorrelation), between lo
// and hi Hz: the best lag, or a whole fraction of it that repeats nearly
// as well (so a period of two firings is not taken for one).
double fundamental(const std::vector<double>& x, double rate, double lo, double hi) {
  const int min_lag = (int)(rate / hi), max_lag = (int)(rate / lo);
  std::vector<double> r(max_lag + 2, 0);
  int best = min_lag;
  for (int lag = min_lag; lag <= max_lag + 1; lag++) {
    double sum = 0, e0 = 0, e1 = 0;
    for (size_t i = 0; i + lag < x.size(); i++) {
      sum += x[i] * x[i + lag];
      e0 += x[i] * x[i];
      e1 += x[i + lag] * x[i + lag];
    }
    r[lag] = e0 > 0 && e1 > 0 ? sum / std::sqrt(e0 * e1) : 0;
    if (lag <= max_lag && r[lag] > r[best]) best = lag;
  }
  for (int k = 4; k >= 2; k--) {
    const int around = (int)std::lround((double)best / k);
    if (around - 2 <= min_lag) continue;
    int peak = around;
    for (int lag = around - 2; lag <= around + 2; lag++)
      if (r[lag] > r[peak]) peak = lag;
    if (r[peak] >= 0.85 * r[best]) {
      best = peak;
      break;
    }
  }
  if (best <= min_lag || best > max_lag) return rate / best;
  const double a = r[best - 1], b = r[best], c = r[best + 1], den = a - 2 * b + c;
  return rate / (best + (den != 0 ? 0.5 * (a - c) / den : 0));
}

// A race session on the readback driver, the sound scene's hooks in place:
// every readback test starts from one.
bool open_readback_race(const int* line_up) {
  race_test_open();
  sound_scene_install_hooks();
  sound_output.audio = audio_open_readback(nullptr, audio_mix_rate, 690);
  int slots[RIDER_SLOT_COUNT];
  for (int i = 0; i < RIDER_SLOT_COUNT; i++) slots[i] = line_up[i];
  return sound_output.audio != nullptr && reset_session(slots, 0, 0, 0, 3, 0) == 1;
}

void close_readback_race() {
  for (int i = 0; i < RIDER_SLOT_COUNT; i++) engine_voice_free_slot(i);
  audio_close(sound_output.audio);
  sound_output.audio = nullptr;
  game_state.viewed_slot = RIDER_NO_SLOT;
  race_test_close();
  sound_tables_free();
  sound_samples_free();
}

TEST(SoundReadback, EngineNoteFollowsTheRevs) {
  const int line_up[RIDER_SLOT_COUNT] = {line_up_local};
  ASSERT_TRUE(open_readback_race(line_up));
  rider* r = rider_slots[0];
  ASSERT_NE(r, nullptr);
  ASSERT_NE(engine_voices[0].sound, nullptr);
  game_state.viewed_slot = 0;
  const float firings = engine_voices[0].definition.firings_per_rev;

  // Left channel, decimated by 8 (11040 Hz), and the engine speed per tick.
  const int decimate = 8;
  const double rate = (double)audio_mix_rate / decimate;
  std::vector<double> heard;
  std::vector<float> rpm;
  double sum = 0;
  int summed = 0;
  rider_set_clutch(r, 0);
  const float throttles[3] = {0, 0.5f, 1};
  for (int tick = 0; tick < 3 * 384; tick++) {
    rider_set_throttle(r, throttles[tick / 384]);
    race_clock.current_tick++;
    ASSERT_NE(riders_step(nullptr), 0);
    rpm.push_back(rider_engine_rpm(r));
    if (tick % 2 == 0) {  // the scene at 64 frames a second
      const dReal* p = dBodyGetPosition(rider_frame_body(r));
      for (int k = 0; k < 3; k++) listener.position[k] = (float)p[k] + (k == 1 ? 2.0f : 0.0f);
      update_sound_scene(1);
      audio_update(sound_output.audio);
    }
    const uint8_t* block = audio_readback(sound_output.audio);
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 690; i++) {
      sum += block[2 * i] - 128.0;
      if (++summed == decimate) {
        heard.push_back(sum / decimate);
        sum = 0;
        summed = 0;
      }
    }
  }

  // Quarter-second windows where the engine speed holds within 3% (the
  // note is written 0.1 s ahead of the play position, so it lags by that).
  const int window_ticks = 32, lag_ticks = 13;
  std::vector<std::pair<double, double>> pairs;  // (expected, heard)
  int on_pitch = 0;
  std::string misses;
  for (int w = 0; (w + 1) * window_ticks + lag_ticks <= (int)rpm.size(); w++) {
    const int a = w * window_ticks, b = a + window_ticks;
    const auto [lo, hi] = std::minmax_element(rpm.begin() + std::max(0, a - lag_ticks), rpm.begin() + b);
    if (*hi > *lo * 1.03f) continue;
    double mean = 0;
    for (int t = a; t < b; t++) mean += rpm[t];
    const double expected = mean / window_ticks * firings / 60;
    const size_t from = (size_t)((a + lag_ticks) * 690 / decimate), to = (size_t)((b + lag_ticks) * 690 / decimate);
    if (to > heard.size()) break;
    std::vector<double> x(heard.begin() + from, heard.begin() + to);
    double energy = 0, mean_heard = 0;
    for (double v : x) energy += v * v, mean_heard += v;
    for (double& v : x) v -= mean_heard / x.size();
    ASSERT_GT(energy / x.size(), 0.5) << "window " << w << " is silent";
    const double got = fundamental(x, rate, 10, 400);
    if (std::fabs(got - expected) <= expected * 0.05) on_pitch++;
    else misses += "window " + std::to_string(w) + " at " + std::to_string(mean / window_ticks) + " rpm: " +
                   std::to_string(got) + " Hz\n";
    pairs.push_back({expected, got});
  }
  ASSERT_GE(pairs.size(), 6u);
  // At idle the note is about a step of the 8-bit mix, and now and then a
  // window's strongest repeat is the exhaust's ring within a firing.
  EXPECT_GE(on_pitch, (int)pairs.size() * 9 / 10) << misses;
  // The note rises with the revs: the highest held speed is heard higher
  // than the lowest.
  const auto lowest = std::min_element(pairs.begin(), pairs.end());
  const auto highest = std::max_element(pairs.begin(), pairs.end());
  EXPECT_GT(highest->first, lowest->first * 1.5);
  EXPECT_GT(highest->second, lowest->second * 1.5);

  close_readback_race();
}

// Forty riders of both engine kinds heard together, as at a race start:
// idling in step, then all on the limiter, then each revving on a rhythm
// of its own. The mix must not clip nor carry an offset: every voice heard
// adds its notes' offset times its gain, so one a step off silence is a
// loud offset in a crowd.
TEST(SoundReadback, FortyEnginesMixWithoutClippingOrOffset) {
  const int riders = 40;
  int line_up[RIDER_SLOT_COUNT] = {};
  const int kinds[3] = {line_up_robot, line_up_robot_125, line_up_robot_250};
  for (int i = 0; i < riders; i++) line_up[i] = kinds[i % 3];
  ASSERT_TRUE(open_readback_race(line_up));
  int voices = 0;
  for (int i = 0; i < RIDER_SLOT_COUNT; i++) voices += rider_slots[i] && engine_voices[i].sound;
  ASSERT_EQ(voices, riders);
  game_state.viewed_slot = 0;
  const dReal* p = dBodyGetPosition(rider_frame_body(rider_slots[0]));
  listener = {{(float)p[0], (float)p[1] + 2, (float)p[2]}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};

  const int idle_ticks = 192, limiter_ticks = 192, own_ticks = 256;
  long clipped[2] = {0, 0};
  double mix_sum[2] = {0, 0};
  long mixed = 0;
  int lowest = 255, highest = 0;
  double note_sum = 0;
  long note_count = 0;
  for (int tick = 0; tick < idle_ticks + limiter_ticks + own_ticks; tick++) {
    for (int i = 0; i < RIDER_SLOT_COUNT; i++) {
      rider* r = rider_slots[i];
      if (!r) continue;
      float throttle = tick < idle_ticks ? 0.0f : 1.0f;
      if (tick >= idle_ticks + limiter_ticks) throttle = 0.5f + 0.5f * std::sin(tick / (20.0f + i) + i);
      rider_set_clutch(r, 0);
      rider_set_throttle(r, throttle);
    }
    race_clock.current_tick++;
    ASSERT_NE(riders_step(nullptr), 0);
    if (tick % 2 == 0) {
      int before[RIDER_SLOT_COUNT];
      for (int i = 0; i < RIDER_SLOT_COUNT; i++) before[i] = engine_voices[i].write_position;
      update_sound_scene(1);
      audio_update(sound_output.audio);
      for (int i = 0; i < RIDER_SLOT_COUNT; i++) {
        const engine_voice* v = &engine_voices[i];
        if (!v->sound) continue;
        for (int t = before[i]; t != v->write_position; t = (t + 1) & (engine_voice_ring - 1), note_count++)
          note_sum += v->history[t];
      }
    }
    const uint8_t* block = audio_readback(sound_output.audio);
    ASSERT_NE(block, nullptr);
    mixed += 690;
    for (int i = 0; i < 2 * 690; i++) {
      mix_sum[i & 1] += block[i] - 128.0;
      clipped[i & 1] += block[i] == 0 || block[i] == 255;
      lowest = std::min(lowest, (int)block[i]);
      highest = std::max(highest, (int)block[i]);
    }
  }
  EXPECT_EQ(clipped[0], 0) << "left: " << lowest << ".." << highest;
  EXPECT_EQ(clipped[1], 0) << "right: " << lowest << ".." << highest;
  // The notes average within a tenth of an 8-bit step of zero.
  ASSERT_GT(note_count, 0);
  EXPECT_NEAR(note_sum / note_count * 127, 0, 0.1);
  // The mix within a step of silence on each side.
  EXPECT_NEAR(mix_sum[0] / mixed, 0, 1.0);
  EXPECT_NEAR(mix_sum[1] / mixed, 0, 1.0);
  // Not silence either: the field is heard well off the centre.
  EXPECT_GT(highest - lowest, 64);

  close_readback_race();
}

// The left and right output of 2 s at a 40-rider gate, heard from the own
// rider's seat, the own engine at the given throttle (clutch pulled) and
// every robot idling. The own rider stands mid-pack (gate 20 of five rows
// of eight), robots on both sides and in the rows ahead and behind.
std::vector<uint8_t> gate_output(float own_throttle) {
  const int own = 19;
  int line_up[RIDER_SLOT_COUNT] = {};
  const int kinds[3] = {line_up_robot, line_up_robot_125, line_up_robot_250};
  for (int i = 0; i < 40; i++) line_up[i] = i == own ? line_up_local : kinds[i % 3];
  EXPECT_TRUE(open_readback_race(line_up));
  std::vector<uint8_t> out;
  game_state.viewed_slot = own;
  for (int tick = 0; tick < 256 && rider_slots[own]; tick++) {
    for (int i = 0; i < RIDER_SLOT_COUNT; i++)
      if (rider* r = rider_slots[i]) {
        rider_set_clutch(r, 0);
        rider_set_throttle(r, i == own ? own_throttle : 0.0f);
      }
    race_clock.current_tick++;
    if (!riders_step(nullptr)) break;
    if (tick % 4 == 0) {
      const dReal* p = dBodyGetPosition(rider_frame_body(rider_slots[own]));
      listener = {{(float)p[0], (float)p[1] + 5, (float)p[2] + 12}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
      update_sound_scene(1);
      audio_update(sound_output.audio);
    }
    const uint8_t* block = audio_readback(sound_output.audio);
    if (!block) break;
    out.insert(out.end(), block, block + 2 * 690);
  }
  close_readback_race();
  return out;
}

TEST(SoundReadback, OwnEngineIsHeardInACrowdAtTheGate) {
  const std::vector<uint8_t> closed = gate_output(0), open = gate_output(1);
  ASSERT_EQ(closed.size(), 256u * 2 * 690);
  ASSERT_EQ(open.size(), closed.size());
  // From the second half second on (the note is written 0.1 s ahead and
  // the engine takes a moment to rev), most of the output changes. (When
  // the robots' panned sides outranked the own engine it was heard only
  // now and then: under half the output changed.)
  long differ = 0, total = 0;
  for (size_t i = 64 * 2 * 690; i < open.size(); i++, total++) differ += open[i] != closed[i];
  EXPECT_GT(differ, total * 6 / 10) << differ << " of " << total;
}

// Frames longer than the 0.1 s of note a normal frame needs written ahead
// (0.2 to 1 s: 26 to 128 ticks), steady from frame 100 on or one frame in
// six. The note must go on through every frame the ring can cover (up to
// 0.65 s of note ahead of the play position): after the first two slow
// frames, which the scene could not foresee, no silence longer than the
// note's own.
// A frame longer than that (1 s) plays silence past the note, faded in and
// out with no step at a gap's edge larger than the waveform's own. Never
// the ring's sound of 32768 samples (0.74 s) before: each block of a slow
// frame is compared with the output one ring earlier, allowing a few
// samples of drift for the Doppler rate.
TEST(SoundReadback, SlowFramesAreCoveredOrFadeAndNeverReplayOldSound) {
  struct slow_case {
    int ticks;  // of each slow frame
    int every;  // a slow frame each `every` frames from frame 100
    bool gaps;  // longer than the ring holds: a faded gap in every one
  } const cases[] = {{32, 1, false}, {42, 1, false}, {26, 6, false}, {52, 6, false}, {128, 6, true}};
  for (const slow_case& c : cases) {
    SCOPED_TRACE("slow frames of " + std::to_string(c.ticks) + " ticks, one in " + std::to_string(c.every));
    const int line_up[RIDER_SLOT_COUNT] = {line_up_local};
    ASSERT_TRUE(open_readback_race(line_up));
    rider* r = rider_slots[0];
    ASSERT_NE(r, nullptr);
    game_state.viewed_slot = 0;
    rider_set_clutch(r, 0);
    const dReal* p = dBodyGetPosition(rider_frame_body(r));
    listener = {{(float)p[0], (float)p[1] + 2, (float)p[2]}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};

    std::vector<int> left;
    std::vector<std::pair<size_t, size_t>> slow;  // output spans of slow frames
    int tick = 0;
    for (int frame = 0; frame < 100 + 10 * c.every; frame++) {
      const int ticks = frame >= 100 && frame % c.every == 0 ? c.ticks : 4;
      update_sound_scene(1);
      audio_update(sound_output.audio);
      const size_t from = left.size();
      for (int t = 0; t < ticks; t++, tick++) {
        rider_set_throttle(r, 0.75f + 0.25f * std::sin(tick / 40.0f));
        race_clock.current_tick++;
        ASSERT_NE(riders_step(nullptr), 0);
        const uint8_t* block = audio_readback(sound_output.audio);
        ASSERT_NE(block, nullptr);
        for (int i = 0; i < 690; i++) left.push_back(block[2 * i]);
      }
      if (ticks > 4) slow.push_back({from, left.size()});
    }
    ASSERT_EQ(slow.size(), 10u);
    // One ring of the voice's samples in output samples (88320 Hz output,
    // 44100 Hz voice).
    const size_t ring = (size_t)std::lround((double)engine_voice_ring * audio_mix_rate / engine_sound_rate);
    int replayed = 0, heard = 0;
    for (const auto& [from, to] : slow)
      for (size_t b = from; b + 690 <= to; b += 690) {
        int sounding = 0, best = 0;
        for (size_t i = b; i < b + 690; i++) sounding += std::abs(left[i] - 128) > 1;
        for (int drift = -8; drift <= 8; drift++) {
          int same = 0;
          for (size_t i = b; i < b + 690; i++) same += std::abs(left[i] - left[i - ring + drift]) <= 1;
          best = std::max(best, same);
        }
        heard += sounding > 69;
        replayed += sounding > 69 && best > 0.9 * 690;
      }
    EXPECT_EQ(replayed, 0);
    EXPECT_GT(heard, 20);  // the fresh note is heard in the slow frames

    // The longest run of exact silence in each slow frame.
    std::vector<std::pair<size_t, size_t>> gaps;
    for (const auto& [from, to] : slow) {
      size_t gap_start = from, gap_end = from;
      for (size_t i = from; i < to;) {
        size_t j = i;
        while (j < left.size() && left[j] == 128) j++;
        if (j - i > gap_end - gap_start) gap_start = i, gap_end = j;
        i = j + 1;
      }
      gaps.push_back({gap_start, gap_end});
    }
    const size_t ten_ms = (size_t)audio_mix_rate / 100;
    // The note falls silent between firings by itself, for up to 60 ms at
    // these revs; a frame the note does not cover falls silent for longer.
    const size_t hole = (size_t)audio_mix_rate * 75 / 1000;
    if (!c.gaps) {
      for (size_t k = 2; k < gaps.size(); k++)
        EXPECT_LT(gaps[k].second - gaps[k].first, hole) << "slow frame " << k << " falls silent";
      close_readback_race();
      continue;
    }

    // The waveform's own steps, from the second before the first slow frame
    // and from the rest of the run away from the gaps' edges (the note at
    // every throttle the run passes through): each firing starts and ends
    // with a step of its own. No step within 64 samples of either edge of a
    // gap is larger.
    std::vector<bool> near_edge(left.size(), false);
    int edge = 0;
    for (const auto& [gap_start, gap_end] : gaps) {
      ASSERT_GE(gap_end - gap_start, ten_ms);
      ASSERT_LT(gap_end + 64, left.size());
      for (size_t at : {gap_start, gap_end})
        for (size_t k = at - 64; k < at + 64; k++) {
          edge = std::max(edge, std::abs(left[k] - left[k - 1]));
          near_edge[k] = true;
        }
    }
    int own = 0;
    for (size_t i = 1; i < left.size(); i++)
      if (!near_edge[i]) own = std::max(own, std::abs(left[i] - left[i - 1]));
    EXPECT_LE(edge, own);

    close_readback_race();
  }
}

// What the scene asks of each engine voice's sound, through a driver
// that records the calls.
struct voice_calls {
  std::vector<std::pair<char, int>> calls;  // 'r' rate, 'v' volume, 'p' pan, 'w' write position
  int written = 0;
};
voice_calls recorded[2];
int recorded_index(audio_sound* s) { return (int)(reinterpret_cast<intptr_t>(s) - 1); }
audio_sound* voice_rec_create(void*, int, const uint8_t*, int) {
  static intptr_t next = 0;
  return reinterpret_cast<audio_sound*>(1 + (next++ % 2));
}
void voice_rec_free(audio_sound*) {}
int voice_rec_ok(audio_sound*) { return 1; }
int voice_rec_flag(audio_sound*, int) { return 1; }
int voice_rec_rate(audio_sound* s, int v) { return recorded[recorded_index(s)].calls.push_back({'r', v}), 1; }
int voice_rec_volume(audio_sound* s, int v) { return recorded[recorded_index(s)].calls.push_back({'v', v}), 1; }
int voice_rec_pan(audio_sound* s, int v) { return recorded[recorded_index(s)].calls.push_back({'p', v}), 1; }
int voice_rec_position(audio_sound*) { return 0; }
int voice_rec_write(audio_sound* s, int length, const uint8_t*, int position) {
  recorded[recorded_index(s)].calls.push_back({'w', position});
  recorded[recorded_index(s)].written += length;
  return 1;
}
const audio_driver voice_recording_driver = {
    nullptr,          nullptr,          nullptr,        nullptr,        nullptr,
    voice_rec_create, nullptr,          voice_rec_free, voice_rec_ok,   voice_rec_ok,
    voice_rec_rate,   voice_rec_volume, voice_rec_pan,  voice_rec_flag, voice_rec_position,
    voice_rec_write};

TEST(SoundReadback, ViewedAndCompetingVoicesArePlacedInOrder) {
  race_test_open();
  sound_scene_install_hooks();
  audio_current_driver = &voice_recording_driver;
  sound_output.audio = &recorded;
  int line_up[RIDER_SLOT_COUNT] = {line_up_robot, line_up_robot};
  ASSERT_EQ(reset_session(line_up, 0, 0, 0, 3, 0), 1);
  ASSERT_NE(rider_slots[0], nullptr);
  ASSERT_NE(rider_slots[1], nullptr);
  for (voice_calls& v : recorded) v = {};
  game_state.viewed_slot = 1;
  // The listener a foot from rider 0, looking along -z (right is +x).
  const dReal* p = dBodyGetPosition(rider_frame_body(rider_slots[0]));
  listener = {{(float)p[0], (float)p[1] + 1, (float)p[2]}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
  update_sound_scene(1);
  for (int slot = 0; slot < 2; slot++) {
    const voice_calls& v = recorded[recorded_index(engine_voices[slot].sound)];
    ASSERT_EQ(v.calls.size(), 4u) << slot;
    // The first frame of a new voice, from 11025 on: 4410 samples for a
    // competitor, up to the most ahead of the play position for the viewed
    // rider's own engine; and their fade to silence.
    EXPECT_EQ(v.calls[0], std::make_pair('w', 11025)) << slot;
    EXPECT_EQ(v.written, (slot == 1 ? engine_voice_ahead_max - 11025 : 4410) + engine_voice_fade) << slot;
    EXPECT_EQ(v.calls[1].first, 'r');
    EXPECT_EQ(v.calls[2].first, 'v');
    EXPECT_EQ(v.calls[3].first, 'p');
    EXPECT_NEAR(v.calls[1].second, 44100, 5) << slot;  // both stand still
  }
  const voice_calls& near = recorded[recorded_index(engine_voices[0].sound)];
  const voice_calls& viewed = recorded[recorded_index(engine_voices[1].sound)];
  // Rider 0 competes at 8/10 with no distance loss; rider 1 is viewed
  // (full) but a gate or more away.
  EXPECT_EQ(near.calls[2].second, (int)(0.8 * 32767));
  EXPECT_GT(viewed.calls[2].second, 0);
  EXPECT_LT(viewed.calls[2].second, 32767);

  for (voice_calls& v : recorded) v = {};
  update_sound_scene(0);
  // The play position has not moved, so the note is written far enough
  // ahead: only placed.
  ASSERT_EQ(near.calls.size(), 3u);
  EXPECT_EQ(near.calls[1], std::make_pair('v', 0));  // master 0: silent
  EXPECT_EQ(viewed.calls[1], std::make_pair('v', 0));

  for (int i = 0; i < RIDER_SLOT_COUNT; i++) engine_voice_free_slot(i);
  audio_current_driver = nullptr;
  sound_output.audio = nullptr;
  game_state.viewed_slot = RIDER_NO_SLOT;
  race_test_close();
  sound_tables_free();
  sound_samples_free();
}

}  // namespace
