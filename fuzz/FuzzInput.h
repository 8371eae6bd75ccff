// Reading a fuzz input from its front: configuration bytes first, the
// payload after them. Past the end every read gives 0.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace avcifuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t Word() {
    const uint16_t hi = Byte();
    return static_cast<uint16_t>(hi << 8 | Byte());
  }
  // One of the table's entries.
  template <class T, size_t N>
  const T& Pick(const T (&table)[N]) {
    return table[Byte() % N];
  }
  // Up to n bytes.
  std::vector<uint8_t> Take(size_t n) {
    const size_t k = n < Left() ? n : Left();
    std::vector<uint8_t> out(data_ + at_, data_ + at_ + k);
    at_ += k;
    return out;
  }
  std::vector<uint8_t> Rest() { return Take(Left()); }
  size_t Left() const { return size_ - at_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A finding: the input broke a rule the decoder promises. Aborts, so that
// the fuzzer keeps the input.
[[noreturn]] void Finding(const char* what);

// Whether every one of the n samples lies in lo..hi.
bool AllWithin(const int16_t* samples, size_t n, int16_t lo, int16_t hi);

}  // namespace avcifuzz
