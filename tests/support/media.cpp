#include "tests/support/media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <regex>

namespace recordtest {
namespace {

std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = "";
  av_strerror(code, buf, sizeof buf);
  return buf;
}

struct Input {
  AVFormatContext* format = nullptr;
  ~Input() { avformat_close_input(&format); }
  bool Open(const std::string& path, std::string& error) {
    av_log_set_level(AV_LOG_QUIET);
    int r = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    if (r >= 0) r = avformat_find_stream_info(format, nullptr);
    if (r < 0) error = path + ": " + AvError(r);
    return r >= 0;
  }
};

struct Decoder {
  AVCodecContext* ctx = nullptr;
  AVFrame* frame = av_frame_alloc();
  ~Decoder() {
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
  }
  bool Open(const AVStream* st, std::string& error) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    ctx = avcodec_alloc_context3(codec);
    int r =
        codec && ctx ? avcodec_parameters_to_context(ctx, st->codecpar) : AVERROR_DECODER_NOT_FOUND;
    if (r >= 0) r = avcodec_open2(ctx, codec, nullptr);
    if (r < 0) error = "cannot open the decoder: " + AvError(r);
    return r >= 0;
  }
};

// The file's best stream of `type` with its decoder open: its index, or -1 with `error` set.
int OpenBestStream(const std::string& path, AVMediaType type, Input& in, Decoder& d,
                   std::string& error) {
  if (!in.Open(path, error)) return -1;
  const int index = av_find_best_stream(in.format, type, -1, -1, nullptr, 0);
  if (index < 0) {
    error = path + ": no " + av_get_media_type_string(type) + " stream";
    return -1;
  }
  return d.Open(in.format->streams[index], error) ? index : -1;
}

// Reads every packet of stream `index` into the decoder and hands each decoded frame on.
bool DecodeStream(Input& in, int index, Decoder& d, const std::function<void(AVFrame*)>& each,
                  std::string& error) {
  AVPacket* pkt = av_packet_alloc();
  auto drain = [&]() {
    for (;;) {
      const int r = avcodec_receive_frame(d.ctx, d.frame);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
      if (r < 0) return r;
      each(d.frame);
      av_frame_unref(d.frame);
    }
  };
  int r = 0;
  while ((r = av_read_frame(in.format, pkt)) >= 0) {
    if (pkt->stream_index == index) {
      r = avcodec_send_packet(d.ctx, pkt);
      if (r >= 0) r = drain();
    }
    av_packet_unref(pkt);
    if (r < 0) break;
  }
  if (r == AVERROR_EOF) {
    r = avcodec_send_packet(d.ctx, nullptr);
    if (r >= 0) r = drain();
  }
  av_packet_free(&pkt);
  if (r < 0) error = "decoding failed: " + AvError(r);
  return r >= 0;
}

}  // namespace

const Stream* Media::Find(const std::string& kind) const {
  for (const Stream& s : streams) {
    if (s.kind == kind) return &s;
  }
  return nullptr;
}

bool Probe(const std::string& path, Media& out, std::string& error) {
  Input in;
  if (!in.Open(path, error)) return false;
  out = Media{};
  out.format = in.format->iformat->name;
  out.duration_s = in.format->duration > 0 ? in.format->duration / double(AV_TIME_BASE) : 0;
  std::vector<std::int64_t> first, end;
  for (unsigned i = 0; i < in.format->nb_streams; ++i) {
    const AVStream* st = in.format->streams[i];
    const AVCodecParameters* p = st->codecpar;
    Stream s;
    s.kind = p->codec_type == AVMEDIA_TYPE_VIDEO   ? "video"
             : p->codec_type == AVMEDIA_TYPE_AUDIO ? "audio"
                                                   : "other";
    s.codec = avcodec_get_name(p->codec_id);
    s.width = p->width;
    s.height = p->height;
    s.sar_num = p->sample_aspect_ratio.num;
    s.sar_den = p->sample_aspect_ratio.den;
    s.rate_num = st->avg_frame_rate.num;
    s.rate_den = st->avg_frame_rate.den;
    if (s.kind == "video" && p->format >= 0) {
      s.pixel_format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(p->format));
    }
    s.sample_rate = p->sample_rate;
    s.channels = p->ch_layout.nb_channels;
    out.streams.push_back(s);
    first.push_back(std::numeric_limits<std::int64_t>::max());
    end.push_back(std::numeric_limits<std::int64_t>::min());
  }
  AVPacket* pkt = av_packet_alloc();
  int r;
  while ((r = av_read_frame(in.format, pkt)) >= 0) {
    const int i = pkt->stream_index;
    out.streams[i].packets++;
    if (pkt->pts != AV_NOPTS_VALUE) {
      first[i] = std::min(first[i], pkt->pts);
      end[i] = std::max(end[i], pkt->pts + pkt->duration);
    }
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  if (r != AVERROR_EOF) {
    error = path + ": " + AvError(r);
    return false;
  }
  for (unsigned i = 0; i < in.format->nb_streams; ++i) {
    if (end[i] > first[i]) {
      out.streams[i].duration_s = (end[i] - first[i]) * av_q2d(in.format->streams[i]->time_base);
    }
  }
  return true;
}

bool ProbeRecording(const std::string& path, Media& out, std::string& error) {
  if (!Probe(path, out, error)) return false;
  if (out.Find("video") && out.Find("audio")) return true;
  error = path + ": not a video and an audio stream: " + Describe(out);
  return false;
}

bool DecodeVideo(const std::string& path, const FrameSink& sink, std::string& error) {
  Input in;
  Decoder d;
  const int index = OpenBestStream(path, AVMEDIA_TYPE_VIDEO, in, d, error);
  if (index < 0) return false;
  SwsContext* to_rgb = nullptr;
  std::vector<std::uint32_t> rgb;
  std::vector<std::uint8_t> bgr0;
  long long n = 0;
  const bool ok = DecodeStream(
      in, index, d,
      [&](AVFrame* f) {
        const int w = f->width, h = f->height;
        bgr0.resize(std::size_t(w) * h * 4);
        to_rgb = sws_getCachedContext(to_rgb, w, h, static_cast<AVPixelFormat>(f->format), w, h,
                                      AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
        // Y'CbCr in the matrix and range the stream says it has.
        const int matrix = f->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
        sws_setColorspaceDetails(to_rgb, sws_getCoefficients(matrix),
                                 f->color_range == AVCOL_RANGE_JPEG,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        std::uint8_t* dst[] = {bgr0.data()};
        const int stride[] = {w * 4};
        sws_scale(to_rgb, f->data, f->linesize, 0, h, dst, stride);
        rgb.resize(std::size_t(w) * h);
        for (std::size_t i = 0; i < rgb.size(); ++i) {
          rgb[i] = std::uint32_t{bgr0[4 * i + 2]} << 16 | std::uint32_t{bgr0[4 * i + 1]} << 8 |
                   bgr0[4 * i];
        }
        sink(n++, w, h, rgb);
      },
      error);
  sws_freeContext(to_rgb);
  return ok;
}

bool DecodeAudio(const std::string& path, Sound& out, std::string& error) {
  Input in;
  Decoder d;
  const int index = OpenBestStream(path, AVMEDIA_TYPE_AUDIO, in, d, error);
  if (index < 0) return false;
  out = Sound{};
  out.rate = d.ctx->sample_rate;
  out.channels = d.ctx->ch_layout.nb_channels;
  SwrContext* swr = nullptr;
  swr_alloc_set_opts2(&swr, &d.ctx->ch_layout, AV_SAMPLE_FMT_S16, out.rate, &d.ctx->ch_layout,
                      d.ctx->sample_fmt, out.rate, 0, nullptr);
  if (!swr || swr_init(swr) < 0) {
    swr_free(&swr);
    error = "cannot convert the samples";
    return false;
  }
  const bool ok = DecodeStream(
      in, index, d,
      [&](AVFrame* f) {
        const std::size_t at = out.samples.size();
        out.samples.resize(at + std::size_t(f->nb_samples) * out.channels);
        auto* dst = reinterpret_cast<std::uint8_t*>(out.samples.data() + at);
        const int got =
            swr_convert(swr, &dst, f->nb_samples,
                        const_cast<const std::uint8_t**>(f->extended_data), f->nb_samples);
        out.samples.resize(at + std::size_t(std::max(got, 0)) * out.channels);
      },
      error);
  swr_free(&swr);
  return ok;
}

std::string Describe(const Media& m) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "format %s, duration %.3f s\n", m.format.c_str(), m.duration_s);
  std::string s = buf;
  for (std::size_t i = 0; i < m.streams.size(); ++i) {
    const Stream& st = m.streams[i];
    if (st.kind == "video") {
      std::snprintf(buf, sizeof buf,
                    "  stream %zu: video %s %dx%d %s, SAR %d:%d, %d/%d fps, %lld frames, %.3f s\n",
                    i, st.codec.c_str(), st.width, st.height, st.pixel_format.c_str(), st.sar_num,
                    st.sar_den, st.rate_num, st.rate_den, st.packets, st.duration_s);
    } else {
      std::snprintf(buf, sizeof buf,
                    "  stream %zu: %s %s %d Hz, %d channels, %lld packets, %.3f s\n", i,
                    st.kind.c_str(), st.codec.c_str(), st.sample_rate, st.channels, st.packets,
                    st.duration_s);
    }
    s += buf;
  }
  return s;
}

bool RecordedLine(const std::string& err, std::string& file, long long& frames) {
  static const std::regex line(R"(vgaterm: recorded (.+): (\d+) frames \(\d+\.\d\d s at 70 Hz\))"
                               R"((, \d+ of them dropped [^\n]*)?\n)");
  std::smatch m;
  if (!std::regex_match(err, m, line)) return false;
  file = m[1];
  frames = std::stoll(m[2]);
  return true;
}

}  // namespace recordtest
