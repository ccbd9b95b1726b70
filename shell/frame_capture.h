#pragma once
// The frame loop's captures. Pixels come through frame_io.h.
#include "core/race_clock.h"
#include "sound/sound_output.h"

// The mixed sound of one tick, which the audio recording appends, and the
// readback driver's block: the integer part of audio_mix_rate / 128.
constexpr int samples_per_tick = audio_mix_rate / ticks_per_second;

// Takes a screenshot of the current frame ("@screenshot%03d.png").
void take_screenshot();
// The frame just drawn as one binary PPM on the video output, top row
// first; a refused write stops the recording with a console line.
void capture_video_frame(int width, int height);
// This tick's block of mixed sound appended to the audio recording; a
// refused write closes the file with a console line.
void audio_record_tick();
// The recording's end: its last two blocks rewritten faded to silence,
// so the file does not stop mid-wave.
void audio_record_end();
