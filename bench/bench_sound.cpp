// Can the sound scene keep up with 160 engines? Each iteration is one
// 60 fps frame of the scene's work per voice: 735 samples synthesised
// (16 pipe taps and four players a sample), turned into bytes and placed
// around the listener. Half the voices are four-strokes, half two-strokes,
// each at its own engine speed, so the firings fall at different samples.
// "audio_seconds_per_wall_second" is how many seconds of sound every voice
// gets per second of one core: at least 4 leaves the frame room to draw.
//
// BM_sound_scene_played is the scene as a race plays it: the own rider and
// robots in a race session, every frame update_sound_scene on a driver
// whose streams play the frame's samples (waiting at the end of the last
// write). The own engine spins up and down over each second, its throttle
// open for the first half; each robot's engine speed and throttle swing on
// a rhythm of its own, so every engine's controls change every frame. Per second of play:
// "synth_s_per_play_s", the seconds of note synthesised (what the scene
// wrote, less the fades), and "wall_ms_per_play_s", the scene's time.
// Needs the generated data (see race_data.h).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/race_data.h"
#include "bike/rider.h"
#include "bike/rider_record.h"
#include "bike/rider_setters.h"
#include "platform/audio.h"
#include "race/game_state.h"
#include "race/listener.h"
#include "race/race_reset.h"
#include "race/race_state.h"
#include "sound/engine_sound.h"
#include "sound/engine_voice.h"
#include "sound/sound_output.h"
#include "sound/sound_scene.h"

static void BM_sound_scene(benchmark::State& state) {
  const int voices = (int)state.range(0);
  for (int i = 0; i < voices; i++) {
    load_engine_sound(&engine_voices[i], nullptr, nullptr);
    engine_voices[i].definition = *engine_sound_builtin(i % 2);
  }
  static uint8_t bytes[engine_voice_ring];
  const int n = 735;
  const float still[3] = {0, 0, 0};
  double wall = 0;
  int frame = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < voices; i++) {
      const float rpm = 3000.0f + 60.0f * i + 20.0f * (frame % 50);
      engine_voice_synthesize(&engine_voices[i], n, rpm, (float)(i % 5) - 2);
      engine_voice_bytes(&engine_voices[i], n, bytes);
      const float at[3] = {(float)i, 0, 30};
      benchmark::DoNotOptimize(place_sound(at, still, 1, 0.8f, engine_sound_rate));
    }
    benchmark::DoNotOptimize(bytes);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    frame++;
  }
  state.counters["audio_seconds_per_wall_second"] = frame * (n / (double)engine_sound_rate) / wall;
}
BENCHMARK(BM_sound_scene)->Arg(1)->Arg(40)->Arg(160)->Unit(benchmark::kMicrosecond);

namespace {

// A stream as the platform plays it: the position moves by a frame's
// samples, or to the end of the last write and waits there.
struct bench_stream {
  int position = 0;
  int stream_end = 0;
};
std::vector<bench_stream*> bench_streams;
long long bench_synthesised = 0;

audio_sound* bench_create(void*, int, const uint8_t*, int) {
  bench_streams.push_back(new bench_stream);
  return reinterpret_cast<audio_sound*>(bench_streams.back());
}
void bench_free(audio_sound* s) {
  for (auto& p : bench_streams)
    if (p == reinterpret_cast<bench_stream*>(s)) p = nullptr;
  delete reinterpret_cast<bench_stream*>(s);
}
int bench_ok(audio_sound*) { return 1; }
int bench_set(audio_sound*, int) { return 1; }
int bench_position(audio_sound* s) { return reinterpret_cast<bench_stream*>(s)->position; }
int bench_write(audio_sound* s, int length, const uint8_t*, int position) {
  reinterpret_cast<bench_stream*>(s)->stream_end = (position + length) & (engine_voice_ring - 1);
  bench_synthesised += length - engine_voice_fade;
  return 1;
}
const audio_driver bench_driver = {nullptr,      nullptr,   nullptr,  nullptr,   nullptr,        bench_create,
                                   nullptr,      bench_free, bench_ok, bench_ok,  bench_set,      bench_set,
                                   bench_set,    bench_set, bench_position, bench_write};

}  // namespace

static void BM_sound_scene_played(benchmark::State& state) {
  const int riders = (int)state.range(0), frame = (int)state.range(1);
  if (!bench_open_headless_data("bench_sound")) {
    state.SkipWithError("no game data");
    return;
  }
  audio_current_driver = &bench_driver;
  sound_output.audio = &bench_streams;  // any non-null handle
  sound_scene_install_hooks();
  std::snprintf(race_track_choice, sizeof race_track_choice, "quarrybend");
  static int line_up[RIDER_SLOT_COUNT];
  const int kinds[3] = {line_up_robot, line_up_robot_125, line_up_robot_250};
  for (int i = 0; i < RIDER_SLOT_COUNT; i++)
    line_up[i] = i == 0 ? line_up_local : i < riders ? kinds[i % 3] : line_up_empty;
  if (reset_session(line_up, 0, 0, 0, 3, 0) != 1) {
    state.SkipWithError("no race");
    return;
  }
  game_state.viewed_slot = 0;
  listener = {{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
  bench_synthesised = 0;
  double wall = 0;
  long long played = 0;
  for (auto _ : state) {
    const double t = (double)played / engine_sound_rate;
    for (int i = 0; i < RIDER_SLOT_COUNT; i++) {
      rider* r = rider_slots[i];
      if (!r) continue;
      // The own engine spins up and down over a second, its throttle open
      // for the first half; the robots' swing on rhythms of their own.
      const double swing = i == 0 ? 0.5 - 0.5 * std::cos(2 * M_PI * t) : 0.5 + 0.5 * std::sin(t * (1.5 + 0.05 * i) + i);
      r->engine_speed = (float)((2000 + 9000 * swing) * 2 * M_PI / 60);
      rider_set_throttle(r, i == 0 ? (std::fmod(t, 1.0) < 0.5 ? 1.0f : 0.0f) : (float)swing);
      if (bench_stream* st = reinterpret_cast<bench_stream*>(engine_voices[i].sound)) {
        const int room = (st->stream_end - st->position) & (engine_voice_ring - 1);
        st->position = (st->position + (frame < room ? frame : room)) & (engine_voice_ring - 1);
      }
    }
    const auto t0 = std::chrono::steady_clock::now();
    update_sound_scene(1);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    played += frame;
  }
  const double seconds = (double)played / engine_sound_rate;
  state.counters["synth_s_per_play_s"] = bench_synthesised / (double)engine_sound_rate / seconds;
  state.counters["wall_ms_per_play_s"] = wall * 1000 / seconds;
  for (int i = 0; i < RIDER_SLOT_COUNT; i++) engine_voice_free_slot(i);
  audio_current_driver = nullptr;
  sound_output.audio = nullptr;
}
// 1, 40 and 160 riders at 128, 60 and 32 frames a second, 1280 frames.
BENCHMARK(BM_sound_scene_played)
    ->ArgsProduct({{1, 40, 160}, {344, 735, 1378}})
    ->Iterations(1280)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
