/*
 * Exercises the software mixer through its public calls. Each test builds a small mixer over its
 * own buffers, creates sounds against it, drives them with play, stop, rate, volume, pan, loop and
 * write calls, and compares each mixed fragment byte for byte with values built from mixer_gain.
 * The level lists are process-wide, so every test frees each sound it makes before it ends. One
 * test also checks that the level-15 lists are empty once its sounds are freed.
 */
#include "platform/mixer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Owns the buffers the mixer points into. The vectors are sized before m takes their data pointers
// and are never resized afterwards, so those pointers stay valid. right is always allocated but
// only passed in stereo, where out holds two bytes per sample.
struct test_mixer {
  std::vector<uint8_t> out;
  std::vector<int> left, right;
  mixer m;
  test_mixer(int rate, int samples, bool stereo, int voices) {
    out.assign(static_cast<size_t>(samples) * (stereo ? 2 : 1), 0);
    left.assign(static_cast<size_t>(samples), 0);
    right.assign(static_cast<size_t>(samples), 0);
    // Field order: output, left, right, voices, stereo, rate, samples, then bits16 = 0 for 8-bit
    // output.
    m = mixer{out.data(), left.data(), stereo ? right.data() : nullptr, voices, stereo ? 1 : 0, rate, samples, 0};
  }
  // Returns a copy of the output, so fragments mixed one after another can be compared separately.
  std::vector<uint8_t> mix() {
    mixer_mix_fragment(&m);
    return out;
  }
};

// With rate 0 the bytes are kept as given, at the mixer's rate.
mixer_sound* make(test_mixer& t, const std::vector<uint8_t>& bytes, int rate = 0) {
  return mixer_sound_create(&t.m, static_cast<int>(bytes.size()), bytes.data(), rate);
}

// The 8-bit output byte a lone voice at this level gives for a sample: the signed gain entry moved
// up by 128, the value that silent output shows.
uint8_t g(int level, int sample) { return static_cast<uint8_t>(mixer_gain(level, sample) + 128); }

// Copies the whole resampled block so it can be compared with expected bytes.
std::vector<uint8_t> block_of(const mixer_sound* s) {
  return std::vector<uint8_t>(s->block->bytes, s->block->bytes + s->block->length);
}

TEST(Mixer, GainTableEnds) {
  // At level 31 the entries run from -123 for sample 0 to 122 for 255, and 127, 128 and 129 all
  // map to 0. At level 15, 200 and 56 lie 72 either side of 128 and give plus or minus 71 x 15 /
  // 32 = 33.
  EXPECT_EQ(mixer_gain(31, 255), 122);
  EXPECT_EQ(mixer_gain(31, 0), -123);
  EXPECT_EQ(mixer_gain(31, 129), 0);
  EXPECT_EQ(mixer_gain(31, 127), 0);
  EXPECT_EQ(mixer_gain(31, 128), 0);
  EXPECT_EQ(mixer_gain(15, 200), 71 * 15 / 32);
  EXPECT_EQ(mixer_gain(15, 56), -(71 * 15 / 32));
}

TEST(Mixer, ResamplingPicksSamples) {
  test_mixer t(22050, 64, false, 16);
  std::vector<uint8_t> in(1000);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 7);

  mixer_sound* up = make(t, in, 11025);
  ASSERT_NE(up, nullptr);
  // Doubling the rate gives 1000 x 22050 / 11025 = 2000 bytes, with each input byte repeated
  // twice.
  ASSERT_EQ(up->block->length, 2000);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(up->block->bytes[i], in[static_cast<size_t>(i / 2)]) << i;

  mixer_sound* down = make(t, in, 33075);  // 1000 * 22050 / 33075 = 666
  ASSERT_NE(down, nullptr);
  ASSERT_EQ(down->block->length, 666);
  // Resampling takes input byte floor(i x 1000 / 666) for each output byte i, without
  // interpolating, e.g. output 2 takes input 3.
  for (int i = 0; i < 666; ++i) ASSERT_EQ(down->block->bytes[i], in[static_cast<size_t>(i * 1000 / 666)]) << i;

  mixer_sound* same = make(t, in, 0);
  EXPECT_EQ(block_of(same), in);
  EXPECT_EQ(same->rate, 22050);
  EXPECT_EQ(same->volume, 0x7FFF);
  EXPECT_EQ(same->left.level, 31);  // mono: the one side takes the whole level

  mixer_sound_free(up);
  mixer_sound_free(down);
  mixer_sound_free(same);
}

TEST(Mixer, CreationRefusesEmptyResultsAndDoesNotOverflow) {
  test_mixer t(22050, 64, true, 16);
  std::vector<uint8_t> one(1, 200);
  EXPECT_EQ(make(t, one, 44100), nullptr);  // resamples to 0 bytes
  EXPECT_EQ(mixer_sound_create(&t.m, 0, one.data(), 0), nullptr);
  EXPECT_EQ(mixer_sound_create(&t.m, -5, one.data(), 0), nullptr);

  // 200000 x 22050 does not fit in 32 bits.
  std::vector<uint8_t> big(200000, 77);
  mixer_sound* s = make(t, big, 11025);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->block->length, 400000);
  // Stereo at centre pan gives level 15 on each side.
  EXPECT_EQ(s->left.level, 15);
  EXPECT_EQ(s->right.level, 15);
  mixer_sound_free(s);
}

TEST(Mixer, WriteIsARing) {
  test_mixer t(22050, 64, false, 16);
  mixer_sound* s = make(t, std::vector<uint8_t>(100, 0));
  ASSERT_NE(s, nullptr);

  struct write_case {
    int length, position;
    std::vector<uint8_t> expect;  // the whole block afterwards, from zeros
  };
  std::vector<uint8_t> src(150);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i + 1);

  std::vector<uint8_t> ring(100, 0);
  // Ten bytes written at 95 wrap: five fill 95..99 and five fill 0..4.
  for (int i = 0; i < 10; ++i) ring[static_cast<size_t>((95 + i) % 100)] = src[static_cast<size_t>(i)];
  // 150 bytes at 10: the last 100 land from position 60 on.
  std::vector<uint8_t> over(100, 0);
  for (int i = 0; i < 100; ++i) over[static_cast<size_t>((60 + i) % 100)] = src[static_cast<size_t>(50 + i)];
  std::vector<uint8_t> far(100, 0);
  // Position 1050 is taken modulo 100, so the three bytes land at 50..52.
  for (int i = 0; i < 3; ++i) far[static_cast<size_t>(50 + i)] = src[static_cast<size_t>(i)];

  const write_case cases[] = {
      {10, 95, ring},
      {150, 10, over},
      {3, 1050, far},
  };
  for (const write_case& c : cases) {
    // The block is zeroed before each case, so the expected block holds only what that write put
    // there.
    std::fill(s->block->bytes, s->block->bytes + 100, 0);
    EXPECT_EQ(mixer_write(s, c.length, src.data(), c.position), 1);
    EXPECT_EQ(block_of(s), c.expect) << c.length << " at " << c.position;
  }
  // A negative length is refused with 0.
  EXPECT_EQ(mixer_write(s, -1, src.data(), 0), 0);
  mixer_sound_free(s);
}

TEST(Mixer, PlaysAtFullLevelAndStopsAtTheEnd) {
  test_mixer t(22050, 8, false, 16);
  mixer_sound* s = make(t, {200, 60, 255, 0, 140, 100});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(mixer_get_position(s), 0);
  mixer_play(s);
  EXPECT_EQ(mixer_get_position(s), 0);  // restart pending
  // Six gain-31 samples are followed by silence (128) for the two samples past the end of this
  // non-looping sound. The sound then stops, its position goes back to 0, it leaves the level-31
  // list and the next fragment is all silence.
  const std::vector<uint8_t> want = {g(31, 200), g(31, 60), g(31, 255), g(31, 0), g(31, 140), g(31, 100), 128, 128};
  EXPECT_EQ(t.mix(), want);
  EXPECT_FALSE(s->flags & MIXER_PLAYING);
  EXPECT_EQ(mixer_get_position(s), 0);
  EXPECT_EQ(mixer_left_lists[31], nullptr);
  EXPECT_EQ(t.mix(), std::vector<uint8_t>(8, 128));
  mixer_sound_free(s);
}

TEST(Mixer, PositionAndExplicitStop) {
  test_mixer t(22050, 4, true, 16);
  mixer_sound* s = make(t, {200, 200, 200, 200, 200, 200, 60, 60, 60, 60});
  mixer_play(s);
  t.mix();
  // One four-sample fragment moves both sides four bytes.
  EXPECT_EQ(mixer_get_position(s), 4);
  EXPECT_EQ(s->right.position, s->left.position);
  mixer_stop(s);
  // A stop fades out at the next midpoint crossing and unlinks at the end
  // of the fragment.
  const std::vector<uint8_t> want = {g(15, 200), g(15, 200), g(15, 200), g(15, 200), 128, 128, 128, 128};
  // Bytes 4 and 5 (200) play at level 15 on both sides. Byte 6 (60) is the first below the
  // midpoint, and there the stop silences the sound.
  EXPECT_EQ(t.mix(), want);
  EXPECT_FALSE(s->flags & MIXER_PLAYING);
  // A stopped sound reports position 0.
  EXPECT_EQ(mixer_get_position(s), 0);
  mixer_sound_free(s);
}

TEST(Mixer, PitchSteppingUsesTheFixedPointFraction) {
  // 1.5x: the fraction step 2 x 11025 x floor(2^31 / 22050) falls just short
  // of one half, so the carry comes one sample late.
  test_mixer t(22050, 8, false, 16);
  std::vector<uint8_t> ramp(40);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(130 + 3 * i);
  mixer_sound* s = make(t, ramp);
  mixer_set_rate(s, 33075);
  mixer_play(s);
  // Each step adds one byte plus a fraction just under one half, so the positions run 0, 1.49..,
  // 2.99.., 4.49.., 5.99.., and their integer parts are these picks. After eight steps the
  // position is 11.99.., which reads as 11.
  const int picks[] = {0, 1, 2, 4, 5, 7, 8, 10};
  std::vector<uint8_t> want;
  for (int p : picks) want.push_back(g(31, ramp[static_cast<size_t>(p)]));
  EXPECT_EQ(t.mix(), want);
  EXPECT_EQ(mixer_get_position(s), 11);
  // A negative rate is refused with 0 and leaves the rate unchanged.
  EXPECT_EQ(mixer_set_rate(s, -1), 0);
  EXPECT_EQ(s->rate, 33075);
  mixer_sound_free(s);
}

TEST(Mixer, ShortLoopWrapsByModulo) {
  test_mixer t(22050, 6, false, 16);
  mixer_sound* s = make(t, {200, 40});
  mixer_set_loop(s, 1);
  mixer_set_rate(s, 22050 * 5);  // five bytes a sample on a two-byte sound
  mixer_play(s);
  // Each 5-byte step taken modulo the 2-byte length alternates between positions 0 and 1.
  const std::vector<uint8_t> want = {g(31, 200), g(31, 40), g(31, 200), g(31, 40), g(31, 200), g(31, 40)};
  EXPECT_EQ(t.mix(), want);
  EXPECT_TRUE(s->flags & MIXER_PLAYING);
  // Silent (volume 0): the skip wraps too.
  mixer_set_volume(s, 0);
  t.mix();
  t.mix();
  // The position stays inside the two bytes.
  EXPECT_LT(mixer_get_position(s), 2);
  mixer_sound_free(s);
}

// A stream written ahead of its play position: where the writer fell
// behind, the position waits at the end of the last write (silence) instead
// of playing on into the ring's old contents, and goes on from there when
// the next write comes; at any volume, and at any rate.
TEST(Mixer, StreamWaitsAtTheEndOfItsLastWrite) {
  for (const int volume : {0x7FFF, 0}) {
    for (const int rate : {22050, 22050 * 3}) {
      SCOPED_TRACE("volume " + std::to_string(volume) + ", rate " + std::to_string(rate));
      test_mixer t(22050, 4, false, 16);
      mixer_sound* s = make(t, std::vector<uint8_t>(16, 30));  // old contents
      // Value 3 sets both loop and stream.
      mixer_set_loop(s, 3);
      mixer_set_rate(s, rate);
      mixer_set_volume(s, volume);
      mixer_play(s);
      const std::vector<uint8_t> fresh(5, 200);
      // Only five fresh bytes lie ahead of the play position; the rest of the ring still holds
      // 30s.
      mixer_write(s, 5, fresh.data(), 0);
      std::vector<uint8_t> heard;
      for (int f = 0; f < 12; f++)
        for (uint8_t b : t.mix()) heard.push_back(b);
      // Twelve fragments of four samples ask for far more than five bytes, so the position waits
      // at 5.
      EXPECT_EQ(mixer_get_position(s), 5);
      // No sample of the old contents, 30 at full level, is ever heard.
      for (uint8_t b : heard) EXPECT_NE(b, g(31, 30));
      EXPECT_EQ(heard.back(), 128);
      // Three more bytes at 5 move the end of the last write to 8, and one fragment plays them up
      // to it.
      mixer_write(s, 3, fresh.data(), 5);
      t.mix();
      EXPECT_EQ(mixer_get_position(s), 8);
      if (volume) {
        // The position waited at 8 through the previous fragment, so this one is all silence.
        EXPECT_EQ(t.mix(), std::vector<uint8_t>(4, 128));
      }
      // A plain loop plays on round its ring.
      mixer_set_loop(s, 1);
      mixer_write(s, 1, fresh.data(), 8);
      t.mix();
      // Without the stream bit the position is no longer held at 9, the end of this write.
      EXPECT_NE(mixer_get_position(s), 9);
      mixer_sound_free(s);
    }
  }
}

TEST(Mixer, VolumeChangeWaitsForTheMidpointCrossing) {
  test_mixer t(22050, 6, false, 16);
  // After the first fragment: three more above the midpoint, then below.
  mixer_sound* s = make(t, {200, 200, 200, 200, 200, 200, 210, 220, 230, 50, 60, 70, 80, 90, 100, 110, 120, 125});
  mixer_play(s);
  t.mix();
  mixer_set_volume(s, 0x4000);  // level 31 -> 15
  EXPECT_EQ(s->left.level, 15);
  // 210, 220 and 230 lie above the midpoint and keep level 31. 50 is the first byte below it,
  // where the gain switches to 15.
  const std::vector<uint8_t> want = {g(31, 210), g(31, 220), g(31, 230), g(15, 50), g(15, 60), g(15, 70)};
  EXPECT_EQ(t.mix(), want);
  // gain records the level now being applied.
  EXPECT_EQ(s->left.gain, 15);
  mixer_sound_free(s);
}

TEST(Mixer, ConstantMidpointNeverSwitchesWithinAFragment) {
  test_mixer t(22050, 4, false, 16);
  // 128 is on the upper side: it is no crossing, so the old gain goes on.
  std::vector<uint8_t> bytes = {200, 200, 200, 200, 128, 128, 200, 200, 60, 70, 80, 90};
  mixer_sound* s = make(t, bytes);
  mixer_play(s);
  t.mix();
  mixer_set_volume(s, 0x4000);
  // 128 maps to 0 at every level, so the first two outputs are 128 whichever gain applies.
  const std::vector<uint8_t> old_gain = {128, 128, g(31, 200), g(31, 200)};
  EXPECT_EQ(t.mix(), old_gain);
  EXPECT_EQ(mixer_get_position(s), 8);
  // 60 is the first byte below the midpoint, so this whole fragment plays at the new level 15.
  const std::vector<uint8_t> want = {g(15, 60), g(15, 70), g(15, 80), g(15, 90)};
  EXPECT_EQ(t.mix(), want);
  mixer_sound_free(s);
}

TEST(Mixer, RestartOfAPlayingSoundWaitsForTheCrossing) {
  test_mixer t(22050, 6, false, 16);
  mixer_sound* s = make(t, {10, 20, 30, 40, 200, 210, 220, 230, 100, 100});
  mixer_play(s);
  t.mix();  // position 6, on 220
  mixer_play(s);
  // The replay waits for a crossing. 220 and 230 play on, and at byte 8 (100, below the midpoint)
  // playback starts again from byte 0.
  const std::vector<uint8_t> want = {g(31, 220), g(31, 230), g(31, 10), g(31, 20), g(31, 30), g(31, 40)};
  EXPECT_EQ(t.mix(), want);
  // Four bytes have played since the restart.
  EXPECT_EQ(mixer_get_position(s), 4);
  mixer_sound_free(s);
}

TEST(Mixer, OneVoiceHearsOnlyTheFirstLinkedSide) {
  test_mixer t(22050, 4, true, 1);
  mixer_sound* a = make(t, {200, 60, 200, 60, 200, 60, 200, 60, 200, 60, 200, 60});
  mixer_sound* b = make(t, {230, 30, 230, 30, 230, 30, 230, 30, 230, 30, 230, 30});
  mixer_play(a);
  mixer_play(b);  // linked at the head of both level-15 lists
  // With one voice, b's left side is the only one heard, and the right channel stays at 128.
  const std::vector<uint8_t> want = {g(15, 230), 128, g(15, 30), 128, g(15, 230), 128, g(15, 30), 128};
  EXPECT_EQ(t.mix(), want);
  EXPECT_EQ(mixer_get_position(a), 4);  // silent sides still advance
  EXPECT_EQ(mixer_get_position(b), 4);
  EXPECT_EQ(a->right.position, a->left.position);

  // With two voices both sides of b are heard, and a stays silent.
  t.m.voices = 2;
  const std::vector<uint8_t> both = {g(15, 230), g(15, 230), g(15, 30), g(15, 30),
                                     g(15, 230), g(15, 230), g(15, 30), g(15, 30)};
  EXPECT_EQ(t.mix(), both);
  mixer_sound_free(a);
  mixer_sound_free(b);
  // Freeing both sounds unlinks all their sides.
  EXPECT_EQ(mixer_left_lists[15], nullptr);
  EXPECT_EQ(mixer_right_lists[15], nullptr);
}

TEST(Mixer, PanMovesLevelsBetweenSides) {
  test_mixer t(22050, 4, true, 16);
  mixer_sound* s = make(t, {200, 200, 200, 200});
  struct pan_case {
    int pan, want_pan, left, right;
  };
  // Pan is clamped to -0x8000..0x7FFF. Full left gives levels 31 and 0, centre gives 15 and 15,
  // and 0x4000 gives 7 and 23.
  const pan_case cases[] = {
      {0, 0, 15, 15},          {-0x8000, -0x8000, 31, 0}, {-0x9000, -0x8000, 31, 0},
      {0x7FFF, 0x7FFF, 0, 31}, {0x9000, 0x7FFF, 0, 31},   {0x4000, 0x4000, 7, 23},
  };
  for (const pan_case& c : cases) {
    mixer_set_pan(s, c.pan);
    EXPECT_EQ(s->pan, c.want_pan);
    EXPECT_EQ(s->left.level, c.left) << c.pan;
    EXPECT_EQ(s->right.level, c.right) << c.pan;
  }
  mixer_set_pan(s, -0x8000);
  mixer_play(s);
  // At hard left only the left channel carries sound.
  const std::vector<uint8_t> want = {g(31, 200), 128, g(31, 200), 128, g(31, 200), 128, g(31, 200), 128};
  EXPECT_EQ(t.mix(), want);
  mixer_sound_free(s);
}

TEST(Mixer, CloneSharesSamplesAndPlaysOnItsOwn) {
  test_mixer t(22050, 4, false, 16);
  mixer_sound* s = make(t, {200, 210, 220, 230, 240, 250});
  mixer_set_loop(s, 1);
  mixer_set_volume(s, 0x4000);
  mixer_play(s);
  t.mix();
  mixer_sound* c = mixer_sound_clone(s);
  ASSERT_NE(c, nullptr);
  // The clone shares the block and copies the loop flag, level and position. It copies none of the
  // playing, restart or stop flags and starts with gain 0.
  EXPECT_EQ(c->block, s->block);
  EXPECT_EQ(s->block->refs, 2);
  EXPECT_EQ(c->flags & (MIXER_PLAYING | MIXER_RESTART | MIXER_STOP), 0);
  EXPECT_TRUE(c->flags & MIXER_LOOP);
  EXPECT_EQ(c->left.level, 15);
  EXPECT_EQ(c->left.gain, 0);
  EXPECT_EQ(c->left.position, s->left.position);
  mixer_sound_free(s);
  // Freeing the original leaves the clone as the block's one reference.
  EXPECT_EQ(c->block->refs, 1);
  mixer_play(c);
  const std::vector<uint8_t> want = {g(15, 200), g(15, 210), g(15, 220), g(15, 230)};
  // Playing the clone starts from the block's first byte, at its own level 15.
  EXPECT_EQ(t.mix(), want);
  mixer_sound_free(c);
}

TEST(Mixer, SixteenBitOutput) {
  test_mixer t(22050, 2, false, 16);
  std::vector<uint8_t> out16(4);
  // The output goes to a 4-byte buffer, two samples of two bytes each.
  t.m.output = out16.data();
  t.m.bits16 = 1;
  mixer_sound* s = make(t, {0, 255});
  mixer_play(s);
  mixer_mix_fragment(&t.m);
  int16_t w[2];
  std::memcpy(w, out16.data(), 4);
  // 16-bit output is the signed gain entry times 256: -123 x 256 for sample 0 and 122 x 256 for
  // 255.
  EXPECT_EQ(w[0], -123 * 256);
  EXPECT_EQ(w[1], 122 * 256);
  mixer_sound_free(s);
}

}  // namespace
