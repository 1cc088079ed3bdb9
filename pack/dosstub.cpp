#include "pack/dosstub.h"

#include <algorithm>

namespace pack {

namespace {

constexpr std::size_t kHeaderBytes = 32;  // two paragraphs: the 28-byte header, padded
constexpr std::size_t kStackBytes = 256;

void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::size_t value) {
  out[at] = std::uint8_t(value & 0xFF);
  out[at + 1] = std::uint8_t((value >> 8) & 0xFF);
}

std::size_t Paragraphs(std::size_t bytes) { return (bytes + 15) / 16; }

}  // namespace

std::vector<std::uint8_t> DosStub(const std::string& name) {
  const std::string message = name + ": run this pack with galvero\r\n$";
  // DS = CS; DX = the message, right after the 16 bytes of code; print it; exit with 1.
  std::vector<std::uint8_t> code = {
      0x8C, 0xC8,        // mov ax, cs
      0x8E, 0xD8,        // mov ds, ax
      0xBA, 0x10, 0x00,  // mov dx, 0010h
      0xB4, 0x09,        // mov ah, 09h
      0xCD, 0x21,        // int 21h
      0xB8, 0x01, 0x4C,  // mov ax, 4C01h
      0xCD, 0x21,        // int 21h
  };
  code.insert(code.end(), message.begin(), message.end());

  const std::size_t size = kHeaderBytes + code.size();
  std::vector<std::uint8_t> out(size, 0);
  // The stack gets a segment of its own after the code.
  const std::size_t stack_segment = Paragraphs(code.size());
  out[0] = 'M';
  out[1] = 'Z';
  Put16(out, 2, size % 512);          // bytes in the last page
  Put16(out, 4, (size + 511) / 512);  // pages
  Put16(out, 8, kHeaderBytes / 16);   // header paragraphs
  // The least memory past the code: up to the stack segment and the stack in it.
  Put16(out, 10, stack_segment + Paragraphs(kStackBytes) - code.size() / 16);
  Put16(out, 12, 0xFFFF);         // the most memory past the code: all there is
  Put16(out, 14, stack_segment);  // SS, relative to the code
  Put16(out, 16, kStackBytes);    // SP
  Put16(out, 24, 0x1C);           // where the (empty) relocation table would begin
  std::copy(code.begin(), code.end(), out.begin() + kHeaderBytes);
  return out;
}

}  // namespace pack
