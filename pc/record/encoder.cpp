#include "pc/record/encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "pc/adapter/scale.h"
#include "pc/record/yuv.h"

namespace vgaterm::record {
namespace {

constexpr AVRational kVideoTime{1, kFrameRate};
constexpr AVRational kAudioTime{1, kAudioRate};
// H.264: a key frame every 5 s, for seeking in a shared video.
constexpr int kKeyInterval = 5 * kFrameRate;

std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = "";
  av_strerror(code, buf, sizeof buf);
  return buf;
}

bool Fail(std::string& error, const std::string& what, int code) {
  error = what + (code < 0 ? ": " + AvError(code) : std::string());
  return false;
}

// FFV1's slices are coded in parallel: as many threads as help a 960x720 frame, no more.
int EncoderThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 1u, 4u));
}

}  // namespace

Encoder::~Encoder() {
  swr_free(&resampler_);
  av_packet_free(&last_video_);
  av_packet_free(&packet_);
  av_frame_free(&samples_);
  av_frame_free(&picture_);
  avcodec_free_context(&audio_);
  avcodec_free_context(&video_);
  if (format_) {
    format_->pb = nullptr;  // closed below
    avformat_free_context(format_);
  }
  avio_closep(&io_);
}

bool Encoder::Create(const std::string& path, std::string& error) {
  path_ = path;
  if (!ContainerOf(path, container_)) {
    error = "the name must end in .mkv or .mp4";
    return false;
  }
  // libav's own messages would be lines of their own: every failure is told in one line here.
  av_log_set_level(AV_LOG_QUIET);
  const int r = avio_open(&io_, path.c_str(), AVIO_FLAG_WRITE);
  if (r < 0) return Fail(error, AvError(r), 0);
  return true;
}

bool Encoder::Start(std::string& error) {
  const char* format = container_ == Container::kMatroska ? "matroska" : "mp4";
  int r = avformat_alloc_output_context2(&format_, nullptr, format, path_.c_str());
  if (r < 0) return Fail(error, "cannot set up the container", r);
  format_->pb = io_;
  if (!OpenVideo(error) || !OpenAudio(error)) return false;
  packet_ = av_packet_alloc();
  last_video_ = av_packet_alloc();
  if (!packet_ || !last_video_) return Fail(error, "out of memory", 0);
  AVDictionary* options = nullptr;
  // A shared MP4 plays while it downloads: its index goes in front when it is finished.
  if (container_ == Container::kMp4) av_dict_set(&options, "movflags", "+faststart", 0);
  // Matroska holds its clusters back until they are complete: a second's worth at most, written
  // out at once, so that a full disk is known within a second and a crash loses no more.
  if (container_ == Container::kMatroska) {
    av_dict_set(&options, "cluster_time_limit", "1000", 0);
    av_dict_set(&options, "flush_packets", "1", 0);
  }
  r = avformat_write_header(format_, &options);
  av_dict_free(&options);
  if (r < 0) return Fail(error, "cannot write the header", r);
  started_ = true;
  return true;
}

bool Encoder::NewContext(const AVCodec* codec, const char* missing, AVCodecContext*& ctx,
                         std::string& error) {
  if (!codec) return Fail(error, missing, 0);
  ctx = avcodec_alloc_context3(codec);
  if (!ctx) return Fail(error, "out of memory", 0);
  return true;
}

bool Encoder::OpenStream(const AVCodec* codec, AVCodecContext* ctx, AVStream*& stream,
                         const char* what, std::string& error) {
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int r = avcodec_open2(ctx, codec, nullptr);
  if (r < 0) return Fail(error, std::string("cannot open the ") + codec->name + " encoder", r);
  stream = avformat_new_stream(format_, nullptr);
  if (!stream) return Fail(error, "out of memory", 0);
  stream->time_base = ctx->time_base;
  r = avcodec_parameters_from_context(stream->codecpar, ctx);
  if (r < 0) return Fail(error, std::string("cannot describe the ") + what, r);
  return true;
}

bool Encoder::OpenVideo(std::string& error) {
  const bool lossless = container_ == Container::kMatroska;
  const AVCodec* codec =
      lossless ? avcodec_find_encoder(AV_CODEC_ID_FFV1) : avcodec_find_encoder_by_name("libx264");
  if (!NewContext(codec, lossless ? "no FFV1 encoder" : "no libx264 encoder", video_, error)) {
    return false;
  }
  video_->width = kShownWidth;
  video_->height = kShownHeight;
  video_->time_base = kVideoTime;
  video_->framerate = AVRational{kFrameRate, 1};
  video_->sample_aspect_ratio = AVRational{1, 1};
  video_->color_primaries = AVCOL_PRI_BT709;
  if (lossless) {
    // The renderer's own pixels, 0xAARRGGBB as FFV1's 0RGB32 takes them: no conversion, and the
    // decoded frame is the rendered one bit for bit.
    video_->pix_fmt = AV_PIX_FMT_0RGB32;
    video_->color_trc = AVCOL_TRC_IEC61966_2_1;
    video_->colorspace = AVCOL_SPC_RGB;
    video_->level = 3;
    // Every frame a key frame: a repeated refresh is the same packet written again.
    video_->gop_size = 1;
    video_->thread_count = EncoderThreads();
    av_opt_set_int(video_->priv_data, "slices", 4 * EncoderThreads(), 0);
    av_opt_set_int(video_->priv_data, "slicecrc", 1, 0);
  } else {
    // 4:2:0, which every player and site takes; BT.709, which they assume at this size.
    video_->pix_fmt = AV_PIX_FMT_YUV420P;
    video_->color_range = AVCOL_RANGE_MPEG;
    video_->color_trc = AVCOL_TRC_BT709;
    video_->colorspace = AVCOL_SPC_BT709;
    video_->gop_size = kKeyInterval;
    video_->thread_count = 1;
    // The fastest preset: a screen whose every refresh changes (a slide show) costs about a
    // quarter of a core at 70 frames a second, and its files are still small.
    av_opt_set(video_->priv_data, "preset", "ultrafast", 0);
    av_opt_set(video_->priv_data, "crf", "20", 0);
    scaled_.resize(std::size_t{kShownWidth} * kShownHeight);
  }
  if (!OpenStream(codec, video_, video_stream_, "video", error)) return false;
  video_stream_->sample_aspect_ratio = video_->sample_aspect_ratio;
  video_stream_->avg_frame_rate = video_->framerate;
  video_stream_->r_frame_rate = video_->framerate;
  picture_ = av_frame_alloc();
  if (!picture_) return Fail(error, "out of memory", 0);
  picture_->format = video_->pix_fmt;
  picture_->width = kShownWidth;
  picture_->height = kShownHeight;
  const int r = av_frame_get_buffer(picture_, 0);
  if (r < 0) return Fail(error, "out of memory", r);
  return true;
}

bool Encoder::OpenAudio(std::string& error) {
  const bool lossless = container_ == Container::kMatroska;
  const AVCodec* codec = avcodec_find_encoder(lossless ? AV_CODEC_ID_FLAC : AV_CODEC_ID_AAC);
  if (!NewContext(codec, lossless ? "no FLAC encoder" : "no AAC encoder", audio_, error)) {
    return false;
  }
  audio_->sample_rate = kAudioRate;
  audio_->time_base = kAudioTime;
  av_channel_layout_default(&audio_->ch_layout, kAudioChannels);
  audio_->sample_fmt = lossless ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
  if (!lossless) audio_->bit_rate = 160000;
  if (!OpenStream(codec, audio_, audio_stream_, "sound", error)) return false;
  samples_ = av_frame_alloc();
  if (!samples_) return Fail(error, "out of memory", 0);
  samples_->format = audio_->sample_fmt;
  samples_->sample_rate = kAudioRate;
  samples_->nb_samples = audio_->frame_size > 0 ? audio_->frame_size : 1024;
  int r = av_channel_layout_copy(&samples_->ch_layout, &audio_->ch_layout);
  if (r >= 0) r = av_frame_get_buffer(samples_, 0);
  if (r < 0) return Fail(error, "out of memory", r);
  return true;
}

void Encoder::Sound(const std::int16_t* frames, std::size_t count, int rate, int channels,
                    long long at) {
  if (!frames || count == 0 || rate < 1000 || rate > 768000 || channels < 1 || channels > 8) {
    return;
  }
  // What a resampler of another rate or layout still holds ends the stretch before.
  const int in_channels = channels == 1 ? 2 : channels;  // mono is doubled first
  const bool direct = rate == kAudioRate && in_channels == kAudioChannels;
  if (resampler_ && (direct || rate != resampler_rate_ || in_channels != resampler_channels_)) {
    Drain(nullptr, 0);
    swr_free(&resampler_);
    Place(placed_end_);
  }
  // Long stretches in pieces, so that no conversion is asked for more than an int holds.
  constexpr std::size_t kPiece = 1 << 16;
  for (std::size_t done = 0; done < count; done += kPiece) {
    const int n = static_cast<int>(std::min(kPiece, count - done));
    const std::int16_t* in = frames + done * static_cast<std::size_t>(channels);
    if (channels == 1) {
      // Mono plays on both speakers at its own level, as a sound device plays it.
      stereo_.resize(static_cast<std::size_t>(n) * 2);
      for (int i = 0; i < n; ++i) stereo_[2 * i] = stereo_[2 * i + 1] = in[i];
      in = stereo_.data();
    }
    Resample(in, n, rate, in_channels);
  }
  // A stretch that follows the last one goes on from where the resampler's output ended: the
  // two differ by the few samples the resampler holds, and a gap or an overlap of those would
  // click. One that starts elsewhere (after a pause, or a new stream) goes where it is heard.
  constexpr long long kJoin = kAudioRate / 200;
  if (placed_end_ >= 0 && std::llabs(at - placed_end_) <= kJoin) at = placed_end_;
  Place(at);
}

void Encoder::Place(long long at) {
  const long long n = static_cast<long long>(incoming_.size() / kAudioChannels);
  long long skip = 0;
  if (at < samples_written_) {
    skip = std::min(n, samples_written_ - at);
    // What was heard before the recording began is no loss.
    sound_late_ += skip - std::clamp(-at, 0LL, skip);
  }
  const long long limit = AudioAt(frames_) + kAudioRate;
  const long long end = std::min(at + n, std::max(limit, at + skip));
  sound_early_ += at + n - end;
  placed_end_ = at + n;
  if (end > at + skip) {
    const auto from = static_cast<std::size_t>(at + skip - samples_written_) * kAudioChannels;
    const auto values = static_cast<std::size_t>(end - at - skip) * kAudioChannels;
    if (track_.size() < from + values) track_.resize(from + values, 0);
    std::copy_n(incoming_.begin() + static_cast<std::ptrdiff_t>(skip) * kAudioChannels, values,
                track_.begin() + static_cast<std::ptrdiff_t>(from));
  }
  incoming_.clear();
}

void Encoder::Resample(const std::int16_t* in, int count, int rate, int channels) {
  if (rate == kAudioRate && channels == kAudioChannels) {
    incoming_.insert(incoming_.end(), in, in + static_cast<std::size_t>(count) * kAudioChannels);
    return;
  }
  if (!resampler_) {
    AVChannelLayout in_layout, out_layout;
    av_channel_layout_default(&in_layout, channels);
    av_channel_layout_default(&out_layout, kAudioChannels);
    const int r = swr_alloc_set_opts2(&resampler_, &out_layout, AV_SAMPLE_FMT_S16, kAudioRate,
                                      &in_layout, AV_SAMPLE_FMT_S16, rate, 0, nullptr);
    av_channel_layout_uninit(&in_layout);
    av_channel_layout_uninit(&out_layout);
    if (r < 0 || swr_init(resampler_) < 0) {
      swr_free(&resampler_);
      return;  // without a resampler this stretch is silence
    }
    resampler_rate_ = rate;
    resampler_channels_ = channels;
  }
  Drain(in, count);
}

void Encoder::Drain(const std::int16_t* in, int count) {
  const int room = swr_get_out_samples(resampler_, count);
  if (room <= 0) return;
  const std::size_t at = incoming_.size();
  incoming_.resize(at + static_cast<std::size_t>(room) * kAudioChannels);
  auto* out = reinterpret_cast<std::uint8_t*>(incoming_.data() + at);
  const auto* src = reinterpret_cast<const std::uint8_t*>(in);
  const int got = swr_convert(resampler_, &out, room, in ? &src : nullptr, in ? count : 0);
  incoming_.resize(at + static_cast<std::size_t>(std::max(got, 0)) * kAudioChannels);
}

bool Encoder::Refresh(const vga::Frame* native, std::string& error) {
  if (native || frames_ == 0) {
    int r = av_frame_make_writable(picture_);
    if (r < 0) return Fail(error, "out of memory", r);
    if (container_ == Container::kMatroska) {
      ScaleShown(native ? *native : vga::Frame{},
                 reinterpret_cast<std::uint32_t*>(picture_->data[0]), kShownWidth,
                 kShownHeight, picture_->linesize[0] / 4);
    } else {
      ScaleShown(native ? *native : vga::Frame{}, scaled_.data(), kShownWidth, kShownHeight,
                 kShownWidth);
      ToYuv420(scaled_.data(), kShownWidth, kShownHeight, kShownWidth,
               Planes{picture_->data[0], picture_->data[1], picture_->data[2],
                      picture_->linesize[0], picture_->linesize[1], picture_->linesize[2]});
    }
    if (!EncodeVideo(/*changed=*/true, error)) return false;
  } else if (!EncodeVideo(/*changed=*/false, error)) {
    return false;
  }
  ++frames_;
  return EncodeTrack(AudioAt(frames_ - kAudioLagFrames), /*all=*/false, error);
}

bool Encoder::EncodeTrack(long long end, bool all, std::string& error) {
  const int frame = samples_->nb_samples;
  while (end - samples_written_ >= frame) {
    if (!EncodeAudio(frame, error)) return false;
  }
  if (!all || end <= samples_written_) return true;
  const int rest = static_cast<int>(end - samples_written_);
  track_.resize(std::min(track_.size(), static_cast<std::size_t>(rest) * kAudioChannels));
  if (audio_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) return EncodeAudio(rest, error);
  return EncodeAudio(frame, error);
}

bool Encoder::EncodeVideo(bool changed, std::string& error) {
  if (!changed && container_ == Container::kMatroska && last_video_->data) {
    // Every FFV1 frame stands alone: the same picture is the same packet.
    const int r = av_packet_ref(packet_, last_video_);
    if (r < 0) return Fail(error, "out of memory", r);
    packet_->pts = packet_->dts = frames_;
    packet_->duration = 1;
    return Write(video_, video_stream_, error);
  }
  picture_->pts = frames_;
  return Send(video_, video_stream_, picture_, error);
}

bool Encoder::EncodeAudio(int count, std::string& error) {
  const int frame = samples_->nb_samples;
  int r = av_frame_make_writable(samples_);
  if (r < 0) return Fail(error, "out of memory", r);
  const auto values = static_cast<std::size_t>(count) * kAudioChannels;
  if (track_.size() < values) track_.resize(values, 0);
  const std::int16_t* in = track_.data();
  if (audio_->sample_fmt == AV_SAMPLE_FMT_S16) {
    std::memcpy(samples_->data[0], in, static_cast<std::size_t>(count) * kAudioChannels * 2);
  } else {
    auto* left = reinterpret_cast<float*>(samples_->data[0]);
    auto* right = reinterpret_cast<float*>(samples_->data[1]);
    for (int i = 0; i < count; ++i) {
      left[i] = in[2 * i] / 32768.0f;
      right[i] = in[2 * i + 1] / 32768.0f;
    }
  }
  track_.erase(track_.begin(), track_.begin() + static_cast<std::ptrdiff_t>(values));
  samples_->nb_samples = count;  // only the last frame is short
  samples_->pts = samples_written_;
  samples_written_ += count;
  const bool ok = Send(audio_, audio_stream_, samples_, error);
  samples_->nb_samples = frame;
  return ok;
}

bool Encoder::Send(AVCodecContext* ctx, AVStream* stream, AVFrame* frame, std::string& error) {
  int r = avcodec_send_frame(ctx, frame);
  if (r < 0) return Fail(error, std::string("the ") + ctx->codec->name + " encoder failed", r);
  for (;;) {
    r = avcodec_receive_packet(ctx, packet_);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return Fail(error, std::string("the ") + ctx->codec->name + " encoder failed", r);
    if (ctx == video_ && container_ == Container::kMatroska) {
      av_packet_unref(last_video_);
      r = av_packet_ref(last_video_, packet_);
      if (r < 0) return Fail(error, "out of memory", r);
    }
    if (!Write(ctx, stream, error)) return false;
  }
}

bool Encoder::Write(AVCodecContext* ctx, AVStream* stream, std::string& error) {
  packet_->stream_index = stream->index;
  if (ctx == video_ && packet_->duration == 0) packet_->duration = 1;
  av_packet_rescale_ts(packet_, ctx->time_base, stream->time_base);
  // The muxer takes the packet and leaves packet_ empty.
  int r = av_interleaved_write_frame(format_, packet_);
  if (r >= 0 && io_->error < 0) r = io_->error;
  if (r < 0) return Fail(error, AvError(r), 0);
  return true;
}

bool Encoder::Finish(std::string& error) {
  if (!started_) return Fail(error, "never started", 0);
  started_ = false;
  // The sound ends with the last refresh: what was handed over for later is not heard.
  if (!EncodeTrack(AudioAt(frames_), /*all=*/true, error)) return false;
  if (!Send(video_, video_stream_, nullptr, error) ||
      !Send(audio_, audio_stream_, nullptr, error)) {
    return false;
  }
  int r = av_write_trailer(format_);
  if (r >= 0 && io_->error < 0) r = io_->error;
  if (r < 0) return Fail(error, AvError(r), 0);
  format_->pb = nullptr;
  r = avio_closep(&io_);
  if (r < 0) return Fail(error, AvError(r), 0);
  return true;
}

}  // namespace vgaterm::record
