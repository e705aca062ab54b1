#include "platform/files/checksum.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace platform {
namespace {

constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15ull;

// Rounds of 32 bytes: each lane adds its word to a sum, and that sum to a second, so a changed
// word changes the first sum and words that swap places the second; adds only, two lanes to a
// register where the processor has SSE2 (every x86-64), so a round costs less than reading it.
void Rounds(std::uint64_t (&lane)[8], const char *data, qsizetype blocks)
{
#ifdef __SSE2__
    const auto at = [&lane](int i) { return reinterpret_cast<__m128i *>(lane + i); };
    __m128i sum01 = _mm_loadu_si128(at(0)), sum23 = _mm_loadu_si128(at(2));
    __m128i sums01 = _mm_loadu_si128(at(4)), sums23 = _mm_loadu_si128(at(6));
    for (qsizetype block = 0; block < blocks; ++block, data += 32) {
        sum01 = _mm_add_epi64(sum01, _mm_loadu_si128(reinterpret_cast<const __m128i *>(data)));
        sum23 = _mm_add_epi64(sum23, _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16)));
        sums01 = _mm_add_epi64(sums01, sum01);
        sums23 = _mm_add_epi64(sums23, sum23);
    }
    _mm_storeu_si128(at(0), sum01);
    _mm_storeu_si128(at(2), sum23);
    _mm_storeu_si128(at(4), sums01);
    _mm_storeu_si128(at(6), sums23);
#else
    for (qsizetype block = 0; block < blocks; ++block, data += 32) {
        for (int i = 0; i < 4; ++i) {
            std::uint64_t word;
            std::memcpy(&word, data + 8 * i, 8); // little-endian here as in the SSE2 path
            lane[i] += qFromLittleEndian(word);
            lane[4 + i] += lane[i];
        }
    }
#endif
}

} // namespace

void Checksum::Feed(QByteArrayView bytes)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    length += std::uint64_t(left);
    if (carried > 0) {
        const int taken = int(std::min<qsizetype>(left, qsizetype(sizeof carry) - carried));
        std::memcpy(carry + carried, data, size_t(taken));
        carried += taken;
        data += taken;
        left -= taken;
        if (carried < int(sizeof carry))
            return;
        Rounds(lanes, carry, 1);
        carried = 0;
    }
    const qsizetype blocks = left / qsizetype(sizeof carry);
    Rounds(lanes, data, blocks);
    data += blocks * qsizetype(sizeof carry);
    left -= blocks * qsizetype(sizeof carry);
    std::memcpy(carry, data, size_t(left));
    carried = int(left);
}

std::uint64_t Checksum::Value() const
{
    std::uint64_t sum = length;
    for (int i = 0; i < carried; ++i)
        sum = (sum ^ static_cast<unsigned char>(carry[i])) * kOdd;
    for (const std::uint64_t lane : lanes)
        sum = std::rotl((sum ^ lane) * kOdd, 29);
    return sum;
}

std::uint64_t ChecksumOf(QByteArrayView bytes)
{
    Checksum checksum;
    checksum.Feed(bytes);
    return checksum.Value();
}

} // namespace platform
