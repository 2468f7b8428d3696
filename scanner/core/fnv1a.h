// FNV-1a, the one hash for texts whose hash the platform does not decide: the listing cache's
// index of folder paths and its file's checksum, the run lock's name, and the table of wide names
// that finds colliding short names.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t fnv1a32Start = 2166136261u;
constexpr uint64_t fnv1a64Start = 14695981039346656037ull;

// One step of the 32-bit hash over one unit: a byte, or a UTF-16 code unit of a wide name.
inline uint32_t fnv1a32Step(uint32_t hash, uint32_t unit) { return (hash ^ unit) * 16777619u; }

inline uint32_t fnv1a32(uint32_t hash, const char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) hash = fnv1a32Step(hash, static_cast<unsigned char>(bytes[i]));
    return hash;
}

inline uint64_t fnv1a64(uint64_t hash, const char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    return hash;
}
