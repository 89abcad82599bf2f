#pragma once
// The LED bit grid and the display's 2048-byte memory image.
//
// Grid: cell k = 32·(m-1) + r (numbered from 1) is ring r (1..32, ring 1 nearest the hub) at
// angular position m (1..512); it holds 1 when that LED is dark and 0 when it is lit. Cells are
// stored 0-based here: cell k lives at index k-1. When a cell is read, any value other than 0
// counts as 1.
// Memory image: byte j (1..2048, address j-1) holds cells 8·(j-1)+1 .. 8·(j-1)+8, cell
// 8·(j-1)+1+b in bit b (bit 0 the least significant). Position p (0-based) takes addresses 4p..4p+3:
// rings 1..8 in address 4p (ring 1 in bit 0), ..., rings 25..32 in address 4p+3. A set bit is a
// dark LED; an erased memory (all 0xFF) shows nothing.
#include "devicedata.h"

#include <array>
#include <cstdint>

namespace orbisko {

constexpr int kRings = 32;
constexpr int kMaxPositions = 512;
constexpr int kGridCells = kRings * kMaxPositions; // 16384

using BitGrid = std::array<std::uint8_t, kGridCells>;
using MemoryImage = std::array<std::uint8_t, kImageBytes>;

// Index (0-based) of the cell of ring r (1..32) at position m (1..512).
constexpr int cellIndex(int r, int m) { return kRings * (m - 1) + (r - 1); }

// b with bit k (0..7) set / cleared; whether bit k of b is set.
std::uint8_t SetBit(std::uint8_t b, int k);
std::uint8_t ClearBit(std::uint8_t b, int k);
bool GetBit(std::uint8_t b, int k);

// Packs all 16384 cells of bity into the 2048 bytes of bajty.
void prekonvertujNaBajty(const BitGrid& bity, std::array<std::uint8_t, 2048>& bajty);

// Unpacks the first 2048 bytes at precitaneBajty into all 16384 cells of precitaneBity (1 or 0).
// precitaneBajty must point to at least 2048 bytes (the read buffer holds 8192).
void prekonvertujNaBity(const std::uint8_t* precitaneBajty, BitGrid& precitaneBity);

} // namespace orbisko
