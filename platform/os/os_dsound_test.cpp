/*
 * Tests for the sound buffer layer, run against SDL's dummy audio driver, or against its disk
 * driver in the fade test. The fixture creates a device before each test and releases it
 * afterwards, so each test releases its own buffers first. The helpers create buffers, read
 * contents back through a lock and unlock, and poll until a one-shot ends. The timing tests read
 * positions off the device's own clock instead of trusting wall time.
 */
#include "platform/os/os_dsound.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "testing/test_env.h"

namespace {

class OsDsound : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL reads this variable when audio starts, so it must be set before os_dsound_create; the
    // dummy driver needs no sound hardware.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ds_ = os_dsound_create();
    ASSERT_NE(ds_, nullptr);
    ASSERT_EQ(os_dsound_set_cooperative_level(ds_, nullptr), OS_DS_OK);
  }
  void TearDown() override { os_dsound_release(ds_); }

  // EXPECT rather than ASSERT, as gtest allows ASSERT only in void functions; on failure this
  // returns null.
  os_dsound_buffer* make(int rate, int bytes, unsigned flags) {
    os_dsound_buffer* b = nullptr;
    EXPECT_EQ(os_dsound_create_buffer(ds_, rate, bytes, flags, &b), OS_DS_OK);
    return b;
  }

  // Offset 0 never wraps, so only the first piece is copied. The unlock passes zero lengths, so
  // nothing is written back. A failed lock, as on a lost buffer, gives an empty vector.
  std::vector<uint8_t> contents(os_dsound_buffer* b, int length) {
    uint8_t *p1, *p2;
    int n1, n2;
    if (os_dsound_lock(b, 0, length, &p1, &n1, &p2, &n2) != OS_DS_OK) return {};
    std::vector<uint8_t> out(p1, p1 + n1);
    EXPECT_EQ(os_dsound_unlock(b, p1, 0, p2, 0), OS_DS_OK);
    return out;
  }

  // Only a hang reaches the deadline: a loaded machine may starve the
  // playing thread for seconds.
  bool wait_until_stopped(os_dsound_buffer* b) {
    // 12000 rounds of 5 ms make a deadline of 60 seconds.
    for (int i = 0; i < 12000 && os_dsound_is_playing(b); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !os_dsound_is_playing(b);
  }

  os_dsound* ds_ = nullptr;
};

TEST_F(OsDsound, LockWrapsIntoTwoPieces) {
  os_dsound_buffer* b = make(22050, 100, OS_DS_STATIC);
  // 128 is the midpoint of unsigned 8-bit PCM, which is silence.
  EXPECT_EQ(contents(b, 100), std::vector<uint8_t>(100, 128));  // new buffers are silent

  uint8_t *p1, *p2;
  int n1, n2;
  // 10 bytes from 95 in a 100-byte buffer: 95..99 is the first piece, and it wraps to 0..4 as the
  // second.
  ASSERT_EQ(os_dsound_lock(b, 95, 10, &p1, &n1, &p2, &n2), OS_DS_OK);
  EXPECT_EQ(n1, 5);
  EXPECT_EQ(n2, 5);
  ASSERT_NE(p2, nullptr);
  // Nothing reaches the buffer before unlock.
  std::memset(p1, 1, 5);
  std::memset(p2, 2, 5);
  uint8_t *q1, *q2;
  int m1, m2;
  EXPECT_EQ(os_dsound_lock(b, 0, 4, &q1, &m1, &q2, &m2), OS_DS_INVALIDPARAM);  // already locked
  // The lengths must match the lock, and 6 is more than the 5 handed out; the buffer stays locked,
  // so the next unlock still succeeds.
  EXPECT_EQ(os_dsound_unlock(b, p1, 6, p2, 5), OS_DS_INVALIDPARAM);
  EXPECT_EQ(os_dsound_unlock(b, p1, 5, p2, 5), OS_DS_OK);
  std::vector<uint8_t> want(100, 128);
  for (int i = 95; i < 100; ++i) want[static_cast<size_t>(i)] = 1;
  for (int i = 0; i < 5; ++i) want[static_cast<size_t>(i)] = 2;
  EXPECT_EQ(contents(b, 100), want);

  struct bad_lock {
    int offset, bytes;
  };
  // A negative offset, an offset at the end, zero bytes, and more bytes than the buffer holds.
  for (const bad_lock& c : {bad_lock{-1, 4}, bad_lock{100, 4}, bad_lock{0, 0}, bad_lock{0, 101}}) {
    EXPECT_EQ(os_dsound_lock(b, c.offset, c.bytes, &p1, &n1, &p2, &n2), OS_DS_INVALIDPARAM)
        << c.offset << " " << c.bytes;
    // A failed lock nulls the first piece.
    EXPECT_EQ(p1, nullptr);
  }
  os_dsound_buffer_release(b);
}

TEST_F(OsDsound, ControlsAndRanges) {
  os_dsound_buffer* plain = make(22050, 16, OS_DS_STATIC);
  // This buffer was made without any control flags.
  EXPECT_EQ(os_dsound_set_volume(plain, -100), OS_DS_CONTROLUNAVAIL);
  EXPECT_EQ(os_dsound_set_pan(plain, -100), OS_DS_CONTROLUNAVAIL);
  EXPECT_EQ(os_dsound_set_frequency(plain, 11025), OS_DS_CONTROLUNAVAIL);

  os_dsound_buffer* b = make(11025, 16, OS_DS_CTRLVOLUME | OS_DS_CTRLPAN | OS_DS_CTRLFREQUENCY);
  // These are one past each end: volume -10000..0, pan -10000..10000, frequency 100..200000.
  EXPECT_EQ(os_dsound_set_volume(b, 1), OS_DS_INVALIDPARAM);
  EXPECT_EQ(os_dsound_set_volume(b, -10001), OS_DS_INVALIDPARAM);
  EXPECT_EQ(os_dsound_set_pan(b, 10001), OS_DS_INVALIDPARAM);
  EXPECT_EQ(os_dsound_set_frequency(b, 99), OS_DS_INVALIDPARAM);
  EXPECT_EQ(os_dsound_set_frequency(b, 200001), OS_DS_INVALIDPARAM);
  EXPECT_EQ(os_dsound_set_volume(b, -2500), OS_DS_OK);
  EXPECT_EQ(os_dsound_set_pan(b, 700), OS_DS_OK);
  EXPECT_EQ(os_dsound_set_frequency(b, 30000), OS_DS_OK);

  os_dsound_buffer* dup = nullptr;
  ASSERT_EQ(os_dsound_duplicate(ds_, b, &dup), OS_DS_OK);
  int v = 0, p = 0, hz = 0;
  os_dsound_get_volume(dup, &v);
  os_dsound_get_pan(dup, &p);
  os_dsound_get_frequency(dup, &hz);
  EXPECT_EQ(v, -2500);
  EXPECT_EQ(p, 700);
  EXPECT_EQ(hz, 30000);
  EXPECT_EQ(os_dsound_set_frequency(b, 0), OS_DS_OK);  // back to the rate it was made with
  os_dsound_get_frequency(b, &hz);
  EXPECT_EQ(hz, 11025);

  os_dsound_buffer* bad = nullptr;
  // Zero bytes, and a rate of 50, which is below OS_DS_FREQUENCY_MIN; neither call fills in the
  // out pointer.
  EXPECT_EQ(os_dsound_create_buffer(ds_, 22050, 0, 0, &bad), OS_DS_INVALIDPARAM);
  EXPECT_EQ(os_dsound_create_buffer(ds_, 50, 16, 0, &bad), OS_DS_INVALIDPARAM);
  EXPECT_EQ(bad, nullptr);
  os_dsound_buffer_release(dup);
  os_dsound_buffer_release(b);
  os_dsound_buffer_release(plain);
}

TEST_F(OsDsound, OneShotStopsAtItsEndAndLoopsGoOn) {
  // 441 bytes at the output rate last 10 ms.
  os_dsound_buffer* once = make(44100, 441, OS_DS_CTRLFREQUENCY);
  os_dsound_buffer* loop = make(44100, 441, OS_DS_CTRLFREQUENCY);
  // Valid positions run from 0 to 440.
  EXPECT_EQ(os_dsound_set_position(once, 441), OS_DS_INVALIDPARAM);
  EXPECT_EQ(os_dsound_set_position(once, 200), OS_DS_OK);
  int play = -1, write = -1;
  os_dsound_get_position(once, &play, &write);
  EXPECT_EQ(play, 200);
  // Starting at 200, it plays the remaining 241 bytes, about 5.5 ms, then stops and its position
  // returns to 0.
  ASSERT_EQ(os_dsound_play(once, 0), OS_DS_OK);
  ASSERT_EQ(os_dsound_play(loop, 1), OS_DS_OK);
  EXPECT_TRUE(wait_until_stopped(once));
  os_dsound_get_position(once, &play, &write);
  EXPECT_EQ(play, 0);
  // 60 ms is about six laps of the 10 ms loop.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_TRUE(os_dsound_is_playing(loop));
  EXPECT_EQ(os_dsound_stop(loop), OS_DS_OK);
  EXPECT_FALSE(os_dsound_is_playing(loop));
  os_dsound_buffer_release(once);
  os_dsound_buffer_release(loop);
}

// A stream (looping 3) waits at the end of its last write, where a plain
// loop of the same length goes round and round.
TEST_F(OsDsound, StreamWaitsAtTheEndOfItsLastWrite) {
  os_dsound_buffer* stream = make(44100, 441, OS_DS_CTRLFREQUENCY);
  os_dsound_buffer* loop = make(44100, 441, OS_DS_CTRLFREQUENCY);
  uint8_t *p1, *p2;
  int n1, n2;
  // 41 bytes fill 400..440, and the other 59 wrap to 0..58.
  ASSERT_EQ(os_dsound_lock(stream, 400, 100, &p1, &n1, &p2, &n2), OS_DS_OK);
  ASSERT_EQ(os_dsound_unlock(stream, p1, n1, p2, n2), OS_DS_OK);  // ends at 59, over the wrap
  ASSERT_EQ(os_dsound_play(stream, 3), OS_DS_OK);
  ASSERT_EQ(os_dsound_play(loop, 1), OS_DS_OK);
  // Until the loop has gone round three times, on the device's own clock.
  int laps = 0, last = 0, play = 0, write = 0;
  // 120000 rounds of 0.5 ms make a deadline of 60 seconds.
  for (int i = 0; i < 120000 && laps < 3; ++i) {
    os_dsound_get_position(loop, &play, &write);
    // The play cursor going down means the loop wrapped.
    laps += play < last;
    last = play;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ASSERT_EQ(laps, 3);
  os_dsound_get_position(stream, &play, &write);
  // Three laps take about 30 ms, far more than the 59 bytes the stream had to play.
  EXPECT_EQ(play, 59);
  EXPECT_TRUE(os_dsound_is_playing(stream));
  os_dsound_buffer_release(stream);
  os_dsound_buffer_release(loop);
}

TEST_F(OsDsound, LostBuffersComeBackEmpty) {
  os_dsound_buffer* b = make(22050, 8, 0);
  uint8_t *p1, *p2;
  int n1, n2;
  ASSERT_EQ(os_dsound_lock(b, 0, 8, &p1, &n1, &p2, &n2), OS_DS_OK);
  std::memset(p1, 7, 8);
  os_dsound_unlock(b, p1, 8, p2, 0);
  ASSERT_EQ(os_dsound_play(b, 1), OS_DS_OK);

  // Stands in for the device going away while the buffer plays.
  os_dsound_device_lost(ds_);
  EXPECT_FALSE(os_dsound_is_playing(b));
  EXPECT_EQ(os_dsound_play(b, 1), OS_DS_BUFFERLOST);
  EXPECT_EQ(os_dsound_lock(b, 0, 8, &p1, &n1, &p2, &n2), OS_DS_BUFFERLOST);
  EXPECT_EQ(os_dsound_restore(b), OS_DS_OK);
  // The 7s written before the loss are gone.
  EXPECT_EQ(contents(b, 8), std::vector<uint8_t>(8, 128));
  EXPECT_EQ(os_dsound_play(b, 1), OS_DS_OK);
  os_dsound_buffer_release(b);
}

// A sound still playing when it is released, and the device closed right
// after (the end of a run), fades out rather than stopping mid-wave: in
// what the device played (SDL's disk driver writes it to a file), no step
// from the sound's level down to silence is larger than a hundredth of it.
TEST(OsDsoundOutput, ReleasedSoundFadesOut) {
  const std::string file = std::string(test_root()) + "/fade.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  os_dsound* ds = os_dsound_create();
  // Driver choice matters only at create, so later tests in this process go back to the dummy
  // driver.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_NE(ds, nullptr);
  os_dsound_buffer* b = nullptr;
  ASSERT_EQ(os_dsound_create_buffer(ds, 44100, 64, OS_DS_CTRLVOLUME, &b), OS_DS_OK);
  uint8_t *p1, *p2;
  int n1, n2;
  ASSERT_EQ(os_dsound_lock(b, 0, 64, &p1, &n1, &p2, &n2), OS_DS_OK);
  // 228 is +100 above the unsigned midpoint.
  std::memset(p1, 128 + 100, 64);  // a constant level: any step is the stop's
  ASSERT_EQ(os_dsound_unlock(b, p1, 64, p2, 0), OS_DS_OK);
  ASSERT_EQ(os_dsound_play(b, 1), OS_DS_OK);
  // Waits until more than 32 KiB of output has been written, so the sound has reached the file at
  // full level.
  for (int i = 0; i < 12000; ++i) {
    FILE* f = std::fopen(file.c_str(), "rb");
    long size = 0;
    if (f) std::fseek(f, 0, SEEK_END), size = std::ftell(f), std::fclose(f);
    if (size > 8 * 4096) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The buffer is released while it is still playing, then the device is closed right away.
  os_dsound_buffer_release(b);
  os_dsound_release(ds);

  const std::string bytes = test_read_file(file);
  std::vector<int16_t> left;
  // Each output frame is 4 bytes, a little-endian 16-bit left sample followed by the right one;
  // only the left is read.
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
    left.push_back((int16_t)((uint8_t)bytes[i] | ((uint8_t)bytes[i + 1] << 8)));
  size_t last_full = 0;
  // +100 in 8 bits is 25600 in 16 bits; 90% of that, 23040, still counts as full.
  const int level = 100 * 256;
  for (size_t i = 0; i < left.size(); ++i)
    if (left[i] >= level * 9 / 10) last_full = i;
  ASSERT_GT(last_full, 0u);
  ASSERT_EQ(left.back(), 0);  // it ends in silence
  int largest = 0;
  // Every step after the last full sample must be at most 256.
  for (size_t i = last_full + 1; i < left.size(); ++i) largest = std::max(largest, std::abs(left[i] - left[i - 1]));
  EXPECT_LE(largest, level / 100);
}

}  // namespace
