#pragma once

// Masks of the bytes of a stretch of text that equal a given byte, one bit a byte, the first
// byte in the lowest bit. SSE2 compares 16 bytes at a time; the plain loops give the same
// masks where SSE2 is missing or QORVEL_SCALAR_MASKS asks for them.

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) && !defined(QORVEL_SCALAR_MASKS)
#define QORVEL_SSE2_MASKS 1
#include <emmintrin.h>
#endif

namespace qorvel::masks {

/// Bytes in a word of a mask: a 64-bit mask covers that many bytes.
inline constexpr std::size_t kWordBytes = 64;
/// Bytes in a chunk: a 16-bit mask covers that many bytes.
inline constexpr std::size_t kChunkBytes = 16;

/// True when the masks come from SSE2, false for the plain loops.
inline constexpr bool kVector =
#if defined(QORVEL_SSE2_MASKS)
    true;
#else
    false;
#endif

#if defined(QORVEL_SSE2_MASKS)
namespace detail {
inline __m128i Load(const char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
inline uint64_t Bits(__m128i hits) { return static_cast<uint16_t>(_mm_movemask_epi8(hits)); }
}  // namespace detail
#endif

/// One bit for each of the 64 bytes at `at` that equals `c`.
inline uint64_t WordBytesEqual(const char* at, char c) {
#if defined(QORVEL_SSE2_MASKS)
  const __m128i wanted = _mm_set1_epi8(c);
  uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    mask |= detail::Bits(_mm_cmpeq_epi8(detail::Load(at + 16 * i), wanted)) << (16 * i);
  }
  return mask;
#else
  uint64_t mask = 0;
  for (std::size_t i = 0; i < kWordBytes; ++i) mask |= uint64_t{at[i] == c} << i;
  return mask;
#endif
}

/// One bit for each of the 64 bytes at `at` that equals `a` or `b`. Most stretches of text
/// hold neither, which is told before any bit is gathered.
inline uint64_t WordBytesEqualEither(const char* at, char a, char b) {
#if defined(QORVEL_SSE2_MASKS)
  const __m128i first = _mm_set1_epi8(a);
  const __m128i second = _mm_set1_epi8(b);
  __m128i hits[4];
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = detail::Load(at + 16 * i);
    hits[i] = _mm_or_si128(_mm_cmpeq_epi8(bytes, first), _mm_cmpeq_epi8(bytes, second));
  }
  const __m128i any = _mm_or_si128(_mm_or_si128(hits[0], hits[1]), _mm_or_si128(hits[2], hits[3]));
  if (_mm_movemask_epi8(any) == 0) return 0;
  uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) mask |= detail::Bits(hits[i]) << (16 * i);
  return mask;
#else
  uint64_t mask = 0;
  for (std::size_t i = 0; i < kWordBytes; ++i) mask |= uint64_t{at[i] == a || at[i] == b} << i;
  return mask;
#endif
}

/// One bit for each of the 16 bytes at `at` that equals `a` or `b`.
inline unsigned ChunkBytesEqualEither(const char* at, char a, char b) {
#if defined(QORVEL_SSE2_MASKS)
  const __m128i bytes = detail::Load(at);
  return static_cast<unsigned>(detail::Bits(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(a)),
                                                         _mm_cmpeq_epi8(bytes, _mm_set1_epi8(b)))));
#else
  unsigned mask = 0;
  for (std::size_t i = 0; i < kChunkBytes; ++i) mask |= unsigned{at[i] == a || at[i] == b} << i;
  return mask;
#endif
}

/// The bits of the first `n` bytes of a word.
constexpr uint64_t FirstWordBytes(std::size_t n) {
  return n >= kWordBytes ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
}

}  // namespace qorvel::masks

#undef QORVEL_SSE2_MASKS
