// The demo pack's instruments: short 8-bit waveforms and drum bursts computed at 8363 Hz, the
// rate every format plays its middle note at.
#pragma once

#include "pack/music/song.h"

namespace music {

enum class Wave { kSine, kSquare, kPulse, kTriangle, kSaw };

// A tone whose one cycle lasts `cycle` samples (a power of two: 16, 32, 64, 128), so its pitch
// is a whole MIDI note. decay_s 0 gives a looped, sustained tone; otherwise it plays once and
// fades over decay_s seconds.
Sample Tone(const std::string& name, Wave wave, int cycle, double decay_s, int volume);

Sample Kick(int volume);
Sample Snare(int volume);
Sample Hat(int volume);

}  // namespace music
