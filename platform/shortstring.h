// A length-prefixed string of at most Cap characters: file names, commands and text lines.
// Assigning a longer text cuts it at the capacity, as the original runtime's strings did.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

template <std::size_t Cap = 255>
class ShortString {
  static_assert(Cap >= 1 && Cap <= 255);

 public:
  ShortString() = default;
  ShortString(std::string_view s) { assign(s); }  // NOLINT: implicit, like the original's strings

  ShortString& operator=(std::string_view s) {
    assign(s);
    return *this;
  }

  void assign(std::string_view s) {
    len_ = static_cast<std::uint8_t>(std::min(s.size(), Cap));
    std::copy_n(s.data(), len_, chars_);
  }

  // Appends what fits; the rest is cut off.
  ShortString& operator+=(std::string_view s) {
    std::size_t n = std::min(s.size(), Cap - len_);
    std::copy_n(s.data(), n, chars_ + len_);
    len_ = static_cast<std::uint8_t>(len_ + n);
    return *this;
  }

  std::string_view view() const { return {chars_, len_}; }
  operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }

  std::size_t size() const { return len_; }
  bool empty() const { return len_ == 0; }
  static constexpr std::size_t capacity() { return Cap; }

  char operator[](std::size_t i) const { return chars_[i]; }

  friend bool operator==(const ShortString& a, std::string_view b) { return a.view() == b; }

 private:
  std::uint8_t len_ = 0;
  char chars_[Cap] = {};
};
