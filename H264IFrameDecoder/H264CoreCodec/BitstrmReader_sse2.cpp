// The RBSP copy's escape search, 32 positions a step. Most steps hold no
// byte 3 at all and cost one test; a step with one is checked fully: a
// position is an escape when its byte is 3 and the two before it are zero,
// so the bytes, the bytes one back and the bytes two back are compared at once.
#include <emmintrin.h>

#include "BitstrmReader.h"

namespace {

inline uint32_t EscapeMask(const uint8_t* p, __m128i here) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
  const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 2));
  const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8(3)),
                                    _mm_and_si128(_mm_cmpeq_epi8(one, zero), _mm_cmpeq_epi8(two, zero)));
  return static_cast<uint32_t>(_mm_movemask_epi8(hit));
}

}  // namespace

uint32_t FindEscapeSse2(const uint8_t* nal, uint32_t from, uint32_t size) {
  const __m128i three = _mm_set1_epi8(3);
  uint32_t k = from;
  for (; size >= 32 && k <= size - 32; k += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nal + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nal + k + 16));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(a, three), _mm_cmpeq_epi8(b, three))) == 0) continue;
    const uint32_t mask = EscapeMask(nal + k, a) | EscapeMask(nal + k + 16, b) << 16;
    if (mask != 0) return k + static_cast<uint32_t>(__builtin_ctz(mask));
  }
  return FindEscapePlain(nal, k, size);
}
