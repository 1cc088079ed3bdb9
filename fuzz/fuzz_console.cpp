// vgaterm's console driver on a byte stream: text, ANSI sequences and the private graphics
// commands. The first three bytes choose where the stream is cut in two and whether the second
// write stops at every pacing point, as the window does; the cut stream must leave the screen,
// the cursor, the replies, the failed file's name and the lines for standard error exactly as
// the whole stream in one write does, and the cursor must stay on the screen after every write.
// Replies waiting to be taken, the name and the lines stay bounded. The console's key is kKey:
// graphics commands in the corpus carry it (or, forged, do not). A stream that holds neither
// kKey nor kOtherKey whole, followed by a cursor request (all a stream can learn from), must
// leave consoles with those two keys alike: a refused header shows the same whatever part of a
// guess was right, so nothing on the screen or in the replies tells anything of the key.
// (Before the request, a header the stream's end cuts in the middle of a key is still waiting
// for its next byte in the console that has that key.)
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/common.h"
#include "pc/adapter/console.h"

namespace {

constexpr char kKey[] = "0123456789abcdef";
constexpr char kOtherKey[] = "fedcba9876543210";

[[noreturn]] void Fail(const char* what) { fuzzing::Fail("console", what); }

void CheckCursor(const vga::State& s) {
  if (!machine::ModeExists(s.mode)) Fail("unknown mode");
  if (s.cols != machine::TextCols(s.mode)) Fail("columns are not the mode's");
  if (s.row < 0 || s.row >= vga::kRows || s.col < 0 || s.col >= s.cols) {
    Fail("cursor off screen");
  }
}

// Feeds bytes as the window's loop does when pacing: each call may stop after a frame point.
void Feed(vga::Console& con, vga::State& s, const std::uint8_t* p, std::size_t n, bool paced) {
  std::size_t done = 0;
  while (done < n) {
    const std::size_t k = con.Write(p + done, n - done, paced);
    if (k > n - done) Fail("consumed more than given");
    if (k == 0) Fail("a write consumed nothing");
    if (!paced && k != n - done) Fail("an unpaced write stopped early");
    done += k;
    CheckCursor(s);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const bool paced = data[0] & 1;
  const std::size_t body = size - 3;
  const std::size_t cut = body == 0 ? 0 : (data[1] | (data[2] << 8)) % (body + 1);
  const std::uint8_t* stream = data + 3;

  auto whole = std::make_unique<vga::State>();
  auto split = std::make_unique<vga::State>();
  vga::Console whole_con(*whole, kKey), split_con(*split, kKey);
  Feed(whole_con, *whole, stream, body, false);
  Feed(split_con, *split, stream, cut, false);
  Feed(split_con, *split, stream + cut, body - cut, paced);

  if (whole->mode != split->mode || whole->cols != split->cols) Fail("mode differs");
  if (whole->row != split->row || whole->col != split->col) Fail("cursor differs");
  if (whole->attr != split->attr || whole->wrap != split->wrap) Fail("attribute or wrap differs");
  if (whole->text != split->text) Fail("text differs");
  if (whole->pixels != split->pixels) Fail("pixels differ");
  if (whole->dac != split->dac) Fail("DAC differs");
  const std::string reply = whole_con.TakeReply();
  if (reply != split_con.TakeReply()) Fail("replies differ");
  // The driver stops answering at 4096 bytes waiting: one answer past that at the most.
  if (reply.size() > 4096 + 16) Fail("replies grow without bound");
  if (whole_con.bell() != split_con.bell()) Fail("bell differs");
  if (whole_con.failed_file() != split_con.failed_file()) Fail("failed file differs");
  if (whole_con.failed_file().size() > 255) Fail("failed file past its bound");
  const std::vector<std::string> lines = whole_con.TakeErrorLines();
  if (lines != split_con.TakeErrorLines()) Fail("error lines differ");
  for (const std::string& line : lines) {
    if (line.empty() || line.size() > 512) Fail("an error line out of its bounds");
  }

  const std::string_view bytes(reinterpret_cast<const char*>(stream), body);
  if (bytes.find(kKey) == std::string_view::npos &&
      bytes.find(kOtherKey) == std::string_view::npos) {
    static constexpr std::uint8_t kAsk[] = {27, '[', '6', 'n'};
    auto other = std::make_unique<vga::State>();
    vga::Console other_con(*other, kOtherKey);
    Feed(other_con, *other, stream, body, false);
    Feed(other_con, *other, kAsk, sizeof kAsk, false);
    Feed(whole_con, *whole, kAsk, sizeof kAsk, false);
    if (whole->row != other->row || whole->col != other->col || whole->text != other->text ||
        whole->mode != other->mode || reply + whole_con.TakeReply() != other_con.TakeReply()) {
      Fail("the console's key shows in what a stream without it does");
    }
  }
  return 0;
}
