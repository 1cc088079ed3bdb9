// One recording file and its encoders, fed one refresh at a time from one thread: the picture
// (FFV1 in Matroska, lossless; H.264 in MP4, for sharing) at kWidth x kHeight and 70 frames a
// second, and the sound (FLAC, AAC) at 48 kHz stereo, exactly one refresh's share of samples
// with each frame, so the two tracks stay in step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/adapter/render.h"
#include "pc/record/container.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct AVStream;
struct SwrContext;

namespace vgaterm::record {

constexpr int kFrameRate = 70;
constexpr int kAudioRate = 48000;
constexpr int kAudioChannels = 2;

// Samples of the sound track from the start to the beginning of refresh `frame`.
constexpr long long AudioAt(long long frame) { return frame * kAudioRate / kFrameRate; }

class Encoder {
 public:
  Encoder() = default;
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
  ~Encoder();

  // Makes or empties the file; false with `error` set to the reason. Writes nothing yet.
  bool Create(const std::string& path, std::string& error);
  // Sets up the encoders and writes the file's header.
  bool Start(std::string& error);

  // Sound that came: mixed to stereo, resampled to 48 kHz and queued for the refreshes to come.
  // `frames` holds `count` frames of `channels` interleaved samples at `rate`. The queue keeps
  // at most a second: sound that comes faster than it is played drops its oldest part.
  void Sound(const std::int16_t* frames, std::size_t count, int rate, int channels);

  // The next refresh: `native` (a rendered 320x200 or 720x400 frame) scaled to the recording's
  // size, or the refresh before it again when null; then its share of the queued sound, silence
  // where none is queued. Sound is heard two refreshes after it came.
  bool Refresh(const vga::Frame* native, std::string& error);

  // The rest of both encoders and the trailer: the file is complete.
  bool Finish(std::string& error);

  long long frames() const { return frames_; }
  // Samples of sound dropped because more came than was played, at 48 kHz.
  long long sound_dropped() const { return sound_dropped_; }

 private:
  bool OpenVideo(std::string& error);
  bool OpenAudio(std::string& error);
  bool EncodeVideo(bool changed, std::string& error);
  // The first `count` samples of track_ as one audio frame.
  bool EncodeAudio(int count, std::string& error);
  // Sends `frame` (null: the end) to `ctx` and writes every packet that comes out.
  bool Send(AVCodecContext* ctx, AVStream* stream, AVFrame* frame, std::string& error);
  // Writes packet_, in `ctx`'s time base, to `stream`.
  bool Write(AVCodecContext* ctx, AVStream* stream, std::string& error);
  // Appends `count` frames of `channels` samples at `rate` to queued_, as 48 kHz stereo.
  void Resample(const std::int16_t* in, int count, int rate, int channels);
  // Runs `count` frames (none: what it still holds) through the resampler into queued_.
  void Drain(const std::int16_t* in, int count);

  Container container_ = Container::kMatroska;
  std::string path_;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVStream* video_stream_ = nullptr;
  AVStream* audio_stream_ = nullptr;
  AVFrame* picture_ = nullptr;  // what the video encoder is given
  AVFrame* samples_ = nullptr;  // one audio frame
  AVPacket* packet_ = nullptr;
  AVPacket* last_video_ = nullptr;  // Matroska: the last frame's packet, written again for repeats
  std::vector<std::uint32_t> scaled_;  // MP4: the RGB picture before its conversion

  SwrContext* resampler_ = nullptr;
  int resampler_rate_ = 0, resampler_channels_ = 0;
  std::vector<std::int16_t> stereo_;  // mono input made stereo
  std::vector<std::int16_t> queued_;  // 48 kHz stereo waiting for its refresh
  std::size_t queued_from_ = 0;
  bool playing_ = false;  // sound is being taken from queued_ (not waiting for it to fill)
  int waited_ = 0;        // refreshes queued_ has held sound without playing it
  std::vector<std::int16_t> track_;  // this refresh's share, then an audio frame's worth
  long long frames_ = 0;
  long long samples_written_ = 0;
  long long sound_dropped_ = 0;
  bool started_ = false;
};

}  // namespace vgaterm::record
