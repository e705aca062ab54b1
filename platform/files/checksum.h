// A fast checksum of bytes, to tell whether two reads of a file gave the same bytes where the file
// may have been rewritten at the same size in between (a FUSE or network file system need not give
// it a new time). Not a defence against anyone: a check of reads against each other.
#pragma once

#include <QByteArrayView>

#include <cstdint>

namespace platform {

// Fed in pieces of any size, it gives the same sum as fed at once, so reads that return fewer bytes
// than asked compare equal to whole ones.
class Checksum {
public:
    void Feed(QByteArrayView bytes);
    std::uint64_t Value() const;

private:
    // Four lanes, 32 bytes a round: the sums of their words, then the sums of those sums. One
    // changed byte always changes its lane's first sum (by a multiple of a power of 256 below 2^64).
    std::uint64_t lanes[8] = {};
    std::uint64_t length = 0;
    char carry[32] = {};
    int carried = 0; // bytes of carry not yet taken by a round
};

std::uint64_t ChecksumOf(QByteArrayView bytes);

} // namespace platform
