#pragma once

#include <bit>
#include <cstdint>
#include <string>

// Appends numbers to a byte string in little-endian order, whatever the host's order.
namespace LittleEndian {

inline void appendU16(std::string &out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

inline void appendU32(std::string &out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// An IEEE 754 single as its 4 bytes, least significant first.
inline void appendFloat(std::string &out, float value)
{
    appendU32(out, std::bit_cast<std::uint32_t>(value));
}

} // namespace LittleEndian
