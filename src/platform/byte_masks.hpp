#pragma once

// Masks of the bytes of a stretch of text that equal a given byte, one bit a byte, the first
// byte in the lowest bit. SSE2 compares 16 bytes at a time; the portable twin compares eight,
// one 64-bit word, and gives the same masks where SSE2 is missing or QORVEL_SCALAR_MASKS asks
// for them.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(QORVEL_SCALAR_MASKS)
#define QORVEL_SSE2_MASKS 1
#include <emmintrin.h>
#endif

namespace qorvel::masks {

/// Bytes in a word of a mask: a 64-bit mask covers that many bytes.
inline constexpr std::size_t kWordBytes = 64;
/// Bytes in a chunk: a 16-bit mask covers that many bytes.
inline constexpr std::size_t kChunkBytes = 16;

/// True when the masks come from SSE2, false for the portable twin.
inline constexpr bool kVector =
#if defined(QORVEL_SSE2_MASKS)
    true;
#else
    false;
#endif

/// The portable twin: eight bytes at a time in one 64-bit word. Built on every host, so the
/// tests hold it to the same masks as the path the host takes.
namespace portable {
namespace detail {

inline constexpr std::size_t kLaneBytes = sizeof(uint64_t);
inline constexpr uint64_t kEveryByte = 0x0101010101010101;
inline constexpr uint64_t kLowSevenBits = 0x7f7f7f7f7f7f7f7f;
inline constexpr uint64_t kHighBits = 0x8080808080808080;

/// The eight bytes at `at`, the first in the lowest byte whatever the host's byte order.
inline uint64_t LoadLane(const char* at) {
  uint64_t lane;
  std::memcpy(&lane, at, sizeof lane);
  if constexpr (std::endian::native == std::endian::big) lane = __builtin_bswap64(lane);
  return lane;
}

constexpr uint64_t Broadcast(char c) { return kEveryByte * static_cast<unsigned char>(c); }

/// 0x80 in each byte of `lane` that is not zero, 0 in the others. Adding 0x7F to the low
/// seven bits sets the high bit of every byte with one of them set and carries out of none,
/// so a byte's flag never hangs on its neighbours (as the borrow of `lane - 0x01..01` would).
constexpr uint64_t NonZeroBytes(uint64_t lane) {
  return (((lane & kLowSevenBits) + kLowSevenBits) | lane) & kHighBits;
}

/// The flags of NonZeroBytes, one bit a byte in the low eight bits, the first byte lowest.
/// The multiply moves the flag of byte i (bit 8i + 7) to bit 56 + i; its partial products
/// land on distinct bits, so nothing carries.
constexpr uint64_t GatherFlags(uint64_t flags) { return (flags * 0x0002040810204081) >> 56; }

/// What the bytes of a lane are compared with: a byte matches when it equals `wanted` once
/// the bits of `fold` are set in it.
struct Target {
  uint64_t fold;
  uint64_t wanted;
};

constexpr Target Exactly(char c) { return {0, Broadcast(c)}; }

/// True when `a` and `b` differ in one bit or none, as the two cases of a letter do: setting
/// that bit in every byte leaves one byte to compare with.
constexpr bool OneBitApart(char a, char b) {
  const unsigned apart = static_cast<unsigned char>(a ^ b);
  return (apart & (apart - 1)) == 0;
}

/// `a` or `b`, which OneBitApart.
constexpr Target EitherOf(char a, char b) {
  const char apart = static_cast<char>(a ^ b);
  return {Broadcast(apart), Broadcast(static_cast<char>(a | apart))};
}

/// Zero in each byte of `lane` that matches `target`, and only there.
constexpr uint64_t Differences(uint64_t lane, Target target) {
  return (lane | target.fold) ^ target.wanted;
}

/// 0x80 in each byte of `lane` that matches none of `targets`.
template <class... Targets>
constexpr uint64_t Misses(uint64_t lane, Targets... targets) {
  return (NonZeroBytes(Differences(lane, targets)) & ...);
}

/// One bit for each of the `kBytes` bytes at `at` that matches one of `targets`: the bytes
/// that match none are gathered, and the mask is the rest.
template <std::size_t kBytes, class... Targets>
uint64_t Mask(const char* at, Targets... targets) {
  uint64_t misses = 0;
  for (std::size_t i = 0; i < kBytes / kLaneBytes; ++i) {
    misses |= GatherFlags(Misses(LoadLane(at + kLaneBytes * i), targets...)) << (kLaneBytes * i);
  }
  return ~misses & (~uint64_t{0} >> (kWordBytes - kBytes));
}

/// Mask of a word, for words that mostly hold no match: a word whose every byte misses is
/// told before any bit is gathered.
template <class... Targets>
uint64_t SparseWordMask(const char* at, Targets... targets) {
  constexpr std::size_t kLanes = kWordBytes / kLaneBytes;
  uint64_t misses[kLanes];
  uint64_t missedEverywhere = kHighBits;
  for (std::size_t i = 0; i < kLanes; ++i) {
    misses[i] = Misses(LoadLane(at + kLaneBytes * i), targets...);
    missedEverywhere &= misses[i];
  }
  if (missedEverywhere == kHighBits) return 0;
  uint64_t gathered = 0;
  for (std::size_t i = 0; i < kLanes; ++i) gathered |= GatherFlags(misses[i]) << (kLaneBytes * i);
  return ~gathered;
}

}  // namespace detail

/// One bit for each of the 64 bytes at `at` that equals `c`.
inline uint64_t WordBytesEqual(const char* at, char c) {
  return detail::Mask<kWordBytes>(at, detail::Exactly(c));
}

/// One bit for each of the 64 bytes at `at` that equals `a` or `b`.
inline uint64_t WordBytesEqualEither(const char* at, char a, char b) {
  if (detail::OneBitApart(a, b)) return detail::SparseWordMask(at, detail::EitherOf(a, b));
  return detail::SparseWordMask(at, detail::Exactly(a), detail::Exactly(b));
}

/// One bit for each of the 16 bytes at `at` that equals `a` or `b`.
inline unsigned ChunkBytesEqualEither(const char* at, char a, char b) {
  const uint64_t mask = detail::OneBitApart(a, b)
                            ? detail::Mask<kChunkBytes>(at, detail::EitherOf(a, b))
                            : detail::Mask<kChunkBytes>(at, detail::Exactly(a), detail::Exactly(b));
  return static_cast<unsigned>(mask);
}

}  // namespace portable

#if defined(QORVEL_SSE2_MASKS)
namespace detail {
inline __m128i Load(const char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
inline uint64_t Bits(__m128i hits) { return static_cast<uint16_t>(_mm_movemask_epi8(hits)); }
}  // namespace detail

/// One bit for each of the 64 bytes at `at` that equals `c`.
inline uint64_t WordBytesEqual(const char* at, char c) {
  const __m128i wanted = _mm_set1_epi8(c);
  uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    mask |= detail::Bits(_mm_cmpeq_epi8(detail::Load(at + 16 * i), wanted)) << (16 * i);
  }
  return mask;
}

/// One bit for each of the 64 bytes at `at` that equals `a` or `b`. Most stretches of text
/// hold neither, which is told before any bit is gathered.
inline uint64_t WordBytesEqualEither(const char* at, char a, char b) {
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
}

/// One bit for each of the 16 bytes at `at` that equals `a` or `b`.
inline unsigned ChunkBytesEqualEither(const char* at, char a, char b) {
  const __m128i bytes = detail::Load(at);
  return static_cast<unsigned>(detail::Bits(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(a)),
                                                         _mm_cmpeq_epi8(bytes, _mm_set1_epi8(b)))));
}
#else
using portable::ChunkBytesEqualEither;
using portable::WordBytesEqual;
using portable::WordBytesEqualEither;
#endif

/// The bits of the first `n` bytes of a word.
constexpr uint64_t FirstWordBytes(std::size_t n) {
  return n >= kWordBytes ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
}

}  // namespace qorvel::masks

#undef QORVEL_SSE2_MASKS
