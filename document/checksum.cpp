/*
 * Folds a byte stream into 64 bits: Feed cuts it into 32-byte blocks for Round and keeps the
 * remainder in carry, which Value mixes in with the length and lanes.
 */
#include "document/checksum.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace document {
namespace {

// Odd, so multiplying by it modulo 2^64 can be reversed and loses no bits.
constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15ull;

} // namespace

void Checksum::Round(const char *block)
{
    for (int lane = 0; lane < 4; ++lane) {
        std::uint64_t word;
        std::memcpy(&word, block + 8 * lane, 8);
        lanes[lane] = std::rotl((lanes[lane] ^ word) * kOdd, 31);
    }
}

void Checksum::Feed(QByteArrayView bytes)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    length += std::uint64_t(left);
    // Topping up carry first keeps block boundaries independent of piece sizes: with 20 bytes
    // carried and 50 fed, 12 complete the block, 32 make another and 6 are carried.
    if (carried > 0) {
        const int taken = int(std::min<qsizetype>(left, qsizetype(sizeof carry) - carried));
        std::memcpy(carry + carried, data, size_t(taken));
        carried += taken;
        data += taken;
        left -= taken;
        if (carried < int(sizeof carry))
            return;
        Round(carry);
        carried = 0;
    }
    for (; left >= qsizetype(sizeof carry); data += sizeof carry, left -= qsizetype(sizeof carry))
        Round(data);
    std::memcpy(carry, data, size_t(left));
    carried = int(left);
}

std::uint64_t Checksum::Value() const
{
    // Works on a copy, so feeding may continue afterwards.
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

} // namespace document
