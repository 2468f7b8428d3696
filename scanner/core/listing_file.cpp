// The listing cache's file format: every field is put and taken in order by one pair of
// functions, so that no offset is spelt out twice.
#include "scanner/core/listing_file.h"

#include <cstring>

namespace {

constexpr char headerMagic[8] = {'M', 'V', 'S', 'C', 'A', 'C', 'H', 'E'};
constexpr char trailerMagic[8] = {'M', 'V', 'S', 'C', 'E', 'N', 'D', '\0'};
constexpr uint32_t formatVersion = 1;

// Puts little-endian numbers and bytes one after another.
struct Writer {
    char* at;
    void u32(uint32_t value) {
        // Shifting rather than copying memory fixes the byte order whatever the machine's own:
        // 0x01020304 goes out as 04 03 02 01.
        for (int i = 0; i < 4; ++i) at[i] = char(value >> (8 * i));
        at += 4;
    }
    void u64(uint64_t value) {
        u32(uint32_t(value));
        u32(uint32_t(value >> 32));
    }
    void bytes(const void* from, size_t size) {
        std::memcpy(at, from, size);
        at += size;
    }
};

// Takes them back in the same order.
struct Reader {
    const char* at;
    uint32_t u32() {
        uint32_t value = 0;
        // Starts at the highest byte, which lies last. Without the unsigned cast a byte of 0x80 or
        // more could be sign-extended, and the OR would set every bit above it.
        for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(at[i]);
        at += 4;
        return value;
    }
    uint64_t u64() {
        // The low half is taken in a statement of its own because C++ does not fix which operand
        // of | is evaluated first, and each u32() moves at.
        uint64_t low = u32();
        return (uint64_t(u32()) << 32) | low;
    }
    bool matches(const char (&magic)[8]) {
        bool same = std::memcmp(at, magic, sizeof magic) == 0;
        at += sizeof magic;
        return same;
    }
};

}  // namespace

void encodeRecordHead(const ListingRecord& record, const char* path, char* out) {
    Writer w{out};
    w.u32(record.pathLength);
    w.bytes(path, record.pathLength);
    w.u64(record.lastWriteTime);
    w.u64(record.listedAt);
    w.u32(record.attributes);
    w.u32(record.volumeSerial);
    // An unknown identity still takes its place, as zeros, so the fields behind a path always fill
    // recordFieldsSize (48) bytes.
    w.u32(record.identityKnown ? 1 : 0);
    w.u32(record.identityKnown ? record.identity.volume : 0);
    w.u64(record.identityKnown ? record.identity.index : 0);
    w.u32(record.entryCount);
    w.u32(record.entryBytes);
}

uint32_t decodeRecordPathLength(const char* in) { return Reader{in}.u32(); }

bool decodeRecordFields(const char* in, ListingRecord& record) {
    Reader r{in};
    record.lastWriteTime = r.u64();
    record.listedAt = r.u64();
    record.attributes = r.u32();
    record.volumeSerial = r.u32();
    uint32_t identityFlag = r.u32();
    record.identity.volume = r.u32();
    record.identity.index = r.u64();
    record.entryCount = r.u32();
    record.entryBytes = r.u32();
    record.identityKnown = identityFlag == 1;
    // Every field has been stored by now, so record is overwritten even when the answer is false.
    // Its pathLength is left alone, as it comes from decodeRecordPathLength.
    return identityFlag <= 1 && record.entryCount != 0;
}

void encodeEntry(uint32_t attributes, const char* name, size_t nameLength, char* out) {
    Writer w{out};
    w.u32(attributes);
    w.bytes(name, nameLength);
    *w.at = '\0';
}

// Needs bytes that entriesAreWhole has accepted: strlen looks for the zero byte without any bound.
const char* decodeEntry(const char* in, FoundEntry& entry) {
    Reader r{in};
    entry.attributes = r.u32();
    entry.name = r.at;
    return r.at + std::strlen(r.at) + 1;
}

// Walks the entries without storing anything. at never passes bytes, so bytes - at cannot wrap.
// One entry named "ab" takes 7 bytes: at goes to 4, the zero is found 2 further on, and at ends at
// 7.
bool entriesAreWhole(const char* entries, uint32_t count, uint32_t bytes) {
    uint32_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The smallest entry is 6 bytes: attributes, a one-byte name and its zero.
        if (bytes - at < entrySize(1)) return false;
        at += 4;
        const void* zero = std::memchr(entries + at, 0, bytes - at);
        if (!zero) return false;
        uint32_t nameLength = uint32_t(static_cast<const char*>(zero) - (entries + at));
        if (nameLength == 0 || nameLength > maxTextLength) return false;
        at += nameLength + 1;
    }
    // Bytes left over after count entries also make the record unfit.
    return at == bytes;
}

void encodeHeader(char* out) {
    Writer w{out};
    w.bytes(headerMagic, sizeof headerMagic);
    w.u32(formatVersion);
    w.u32(0);
}

HeaderCheck decodeHeader(const char* in) {
    Reader r{in};
    if (!r.matches(headerMagic)) return HeaderCheck::notOurs;
    return r.u32() == formatVersion ? HeaderCheck::ours : HeaderCheck::otherVersion;
}

void encodeTrailer(uint32_t recordCount, uint64_t checksum, char* out) {
    Writer w{out};
    w.bytes(trailerMagic, sizeof trailerMagic);
    w.u32(recordCount);
    w.u32(0);
    w.u64(checksum);
}

TrailerCheck checkTrailer(const char* in, uint32_t recordCount, uint64_t checksum) {
    Reader r{in};
    if (!r.matches(trailerMagic)) return TrailerCheck::notATrailer;
    bool agrees = r.u32() == recordCount;
    // The read stands before && so that it is carried out even after a mismatch; skipped, it would
    // leave the next field to be read from the wrong place.
    agrees = r.u32() == 0 && agrees;
    agrees = r.u64() == checksum && agrees;
    return agrees ? TrailerCheck::agrees : TrailerCheck::disagrees;
}
