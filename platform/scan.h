// Byte scans the readers make once per segment, inlined: a library call
// costs more than the scan of a typical segment of twenty-odd bytes.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vq {

// Offset of the first of stop, CR or LF in [b, b + n), or n. Reads only
// within the range.
inline std::size_t firstStopOrBreak(const char* b, std::size_t n, char stop) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i vs = _mm_set1_epi8(stop), vr = _mm_set1_epi8('\r'), vn = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, vs), _mm_or_si128(_mm_cmpeq_epi8(v, vr), _mm_cmpeq_epi8(v, vn)));
        if (int mask = _mm_movemask_epi8(hit)) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i < n; ++i)
        if (b[i] == stop || b[i] == '\r' || b[i] == '\n') return i;
    return n;
}

// firstStopOrBreak, and whether c stands before what it found (in seen).
inline std::size_t firstStopOrBreakNoting(const char* b, std::size_t n, char stop, char c, bool& seen) {
    std::size_t i = 0;
    seen = false;
#if defined(__SSE2__)
    const __m128i vs = _mm_set1_epi8(stop), vr = _mm_set1_epi8('\r'), vn = _mm_set1_epi8('\n'), vc = _mm_set1_epi8(c);
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, vs), _mm_or_si128(_mm_cmpeq_epi8(v, vr), _mm_cmpeq_epi8(v, vn)));
        const unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vc)));
        if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit))) {
            const unsigned at = static_cast<unsigned>(__builtin_ctz(mask));
            if (marks & ((1u << at) - 1)) seen = true;
            return i + at;
        }
        if (marks) seen = true;
    }
#endif
    for (; i < n; ++i) {
        if (b[i] == stop || b[i] == '\r' || b[i] == '\n') return i;
        if (b[i] == c) seen = true;
    }
    return n;
}

}  // namespace vq
