// One recording file and its encoders, fed one refresh at a time from one thread: the picture
// (FFV1 in Matroska, lossless; H.264 in MP4, for sharing) at the screen's shown size
// (kShownWidth x kShownHeight) and a frame a refresh, and the sound (FLAC, AAC) at 48 kHz
// stereo, each stretch at the time it is heard, so the two tracks stay in step however late the
// sound is handed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/screen.h"
#include "pc/adapter/render.h"
#include "pc/record/container.h"

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct AVStream;
struct SwrContext;

namespace vgaterm::record {

constexpr int kFrameRate = machine::kRefreshHz;  // a frame a refresh
constexpr int kAudioRate = 48000;
constexpr int kAudioChannels = 2;

// Samples of the sound track from the start to the beginning of refresh `frame`.
constexpr long long AudioAt(long long frame) { return frame * kAudioRate / kFrameRate; }
// How far the sound track is encoded behind the picture: sound handed over up to this late
// (a busy machine's late step) still goes where it is heard.
constexpr int kAudioLagFrames = kFrameRate / 2;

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

  // Sound heard from sample `at` of the track (48 kHz, counted from the first refresh's start):
  // `count` frames of `channels` interleaved samples at `rate`, mixed to stereo and resampled.
  // A stretch that starts where the last one ended, give or take the resampler's few samples,
  // follows it without a gap. What is already encoded, or more than a second past the picture,
  // is dropped and counted; what comes before the track's start is dropped.
  void Sound(const std::int16_t* frames, std::size_t count, int rate, int channels, long long at);

  // The next refresh: `native` (a rendered 320x200 or 720x400 frame) scaled to the recording's
  // size, or the refresh before it again when null. The sound track is encoded up to
  // kAudioLagFrames refreshes before it: silence where none was handed over.
  bool Refresh(const vga::Frame* native, std::string& error);

  // The rest of both encoders and the trailer: the file is complete.
  bool Finish(std::string& error);

  // Samples of sound dropped, at 48 kHz: handed over more than a second before they are heard,
  // or after their part of the track was encoded.
  long long sound_early() const { return sound_early_; }
  long long sound_late() const { return sound_late_; }

 private:
  bool OpenVideo(std::string& error);
  bool OpenAudio(std::string& error);
  // A context for `codec`; when it is null, false with `missing` the error.
  static bool NewContext(const AVCodec* codec, const char* missing, AVCodecContext*& ctx,
                         std::string& error);
  // Opens `ctx`, set up for `codec`, and adds its stream (`what` it carries, for messages) to
  // the file.
  bool OpenStream(const AVCodec* codec, AVCodecContext* ctx, AVStream*& stream, const char* what,
                  std::string& error);
  bool EncodeVideo(bool changed, std::string& error);
  // Encodes the track up to sample `end` in whole audio frames (`all`: the last one short).
  bool EncodeTrack(long long end, bool all, std::string& error);
  // The first `count` samples of track_ (silence past its end) as one audio frame.
  bool EncodeAudio(int count, std::string& error);
  // Sends `frame` (null: the end) to `ctx` and writes every packet that comes out.
  bool Send(AVCodecContext* ctx, AVStream* stream, AVFrame* frame, std::string& error);
  // Writes packet_, in `ctx`'s time base, to `stream`.
  bool Write(AVCodecContext* ctx, AVStream* stream, std::string& error);
  // Appends `count` frames of `channels` samples at `rate` to incoming_, as 48 kHz stereo.
  void Resample(const std::int16_t* in, int count, int rate, int channels);
  // Runs `count` frames (none: what it still holds) through the resampler into incoming_.
  void Drain(const std::int16_t* in, int count);
  // Puts incoming_ into the track from sample `at` on, over what was there, and empties it.
  void Place(long long at);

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
  std::vector<std::int16_t> stereo_;    // mono input made stereo
  std::vector<std::int16_t> incoming_;  // a stretch as 48 kHz stereo, before it is placed
  std::vector<std::int16_t> track_;     // the track from sample samples_written_ on
  long long placed_end_ = -1;           // where the last stretch placed ended (-1: none yet)
  long long frames_ = 0;
  long long samples_written_ = 0;
  long long sound_early_ = 0, sound_late_ = 0;
  bool started_ = false;
};

}  // namespace vgaterm::record
