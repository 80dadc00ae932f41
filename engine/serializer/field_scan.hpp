#pragma once
// Follows the outermost fields of a record while its bytes are still being
// decompressed, so that decompression stops at the first byte with which no
// record can go on, instead of producing the rest of a stream whose reader
// will refuse it: a few bytes can expand to gigabytes.
//
// It refuses only what every record reader refuses from the bytes up to that
// point, by the reader's own rules (wire.hpp) for keys, varints, lengths and
// skipped groups: the reader, given those bytes, fails at the same byte with
// its own message. It never judges what a length-delimited field holds, since
// a reader may never look at it (a later occurrence of a field replaces an
// earlier one, and list elements past the shortest companion list are not
// read); those bytes are taken as they come.

#include <cstdint>
#include <vector>

#include "engine/serializer/wire.hpp"

namespace vexa::ser {

class FieldScan {
public:
    // Goes on over `arrived`, the record's bytes so far: those of the last
    // call followed by more. False once they cannot begin a record, and from
    // then on.
    bool follow(ByteView arrived);

private:
    // Where the next key starts; past the bytes arrived while a
    // length-delimited field's contents are still to come.
    std::size_t next_ = 0;
    // The tags of the unknown groups being skipped, outermost first.
    std::vector<std::uint32_t> groups_;
    bool refused_ = false;
};

}  // namespace vexa::ser
