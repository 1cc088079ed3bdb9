// Recordings read back through libavformat and libavcodec, as a player reads them: the streams
// with their codecs, sizes and lengths, the video frames as RGB, the sound as 16-bit samples;
// and the line vgaterm tells a recording's end with.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace recordtest {

struct Stream {
  std::string kind;   // "video" or "audio"
  std::string codec;  // libavcodec's name: ffv1, h264, flac, aac
  int width = 0, height = 0;
  int sar_num = 0, sar_den = 0;       // the sample aspect ratio as stored (0/1 when unset)
  int rate_num = 0, rate_den = 0;     // video: the frame rate
  std::string pixel_format;           // video: libavutil's name
  int sample_rate = 0, channels = 0;  // audio
  double duration_s = 0;              // from the stream's packets: last end minus first start
  long long packets = 0;
};

struct Media {
  std::string format;  // the demuxer's name
  double duration_s = 0;
  std::vector<Stream> streams;
  const Stream* Find(const std::string& kind) const;
};

// False, with `error` set, when the file cannot be opened or read to its end.
bool Probe(const std::string& path, Media& out, std::string& error);
// Probe, for a recording: false also when it lacks a video or an audio stream.
bool ProbeRecording(const std::string& path, Media& out, std::string& error);

// Decodes every video frame, in order, as 0xRRGGBB pixels row by row.
using FrameSink = std::function<void(long long index, int width, int height,
                                     const std::vector<std::uint32_t>& rgb)>;
bool DecodeVideo(const std::string& path, const FrameSink& sink, std::string& error);

// Decodes the sound as interleaved 16-bit samples, its rate and channels as stored.
struct Sound {
  int rate = 0, channels = 0;
  std::vector<std::int16_t> samples;
  long long frames() const {
    return channels ? static_cast<long long>(samples.size()) / channels : 0;
  }
};
bool DecodeAudio(const std::string& path, Sound& out, std::string& error);

// An ffprobe-like summary, for messages.
std::string Describe(const Media& m);

// vgaterm's line for a finished recording, "vgaterm: recorded FILE: N frames (...)", when it is
// the whole of `err`: its file and N, else false. Screens dropped on a busy machine are counted
// on the line; the frames are there all the same.
bool RecordedLine(const std::string& err, std::string& file, long long& frames);

}  // namespace recordtest
