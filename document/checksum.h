// A fast checksum of bytes, to tell whether two reads of a file gave the same bytes where the file
// may have been rewritten at the same size in between (a FUSE or network file system need not give
// it a new time). Not a defence against anyone: a check of reads against each other.
#pragma once

#include <QByteArrayView>

#include <cstdint>

namespace document {

// Fed in pieces of any size, it gives the same sum as fed at once, so reads that return fewer bytes
// than asked compare equal to whole ones.
class Checksum {
public:
    void Feed(QByteArrayView bytes);
    std::uint64_t Value() const;

private:
    void Round(const char *block);

    // Four lanes of multiply and rotate, independent so that they run side by side, 32 bytes a
    // round. Each step is a bijection of a lane's state, so one changed byte always changes its lane.
    std::uint64_t lanes[4] = {1, 2, 3, 4};
    std::uint64_t length = 0;
    char carry[32] = {};
    int carried = 0; // bytes of carry not yet taken by a round
};

std::uint64_t ChecksumOf(QByteArrayView bytes);

} // namespace document
