#pragma once
// Text laid out along the rings of the wheel, straight in the polar grid: a column of a line of
// text is one angular position and a row is one ring, so letters keep their shape on every ring
// instead of passing through a rectangular picture and the polar sampling.
//
// The font engine (a window binding) renders each line into a TextRaster of rows x columns;
// this file decides where those cells go:
// - A line is lineRings rings high. Its letters are stretched sideways by columnsPerRing so that a
//   column is as wide, at the line's middle ring, as a ring is high. Rings lie at radius
//   kHubRings + r ring spacings from the hub, as the wheel preview draws them (radius 35 + 3r).
// - Reading TopsOut: the tops of the letters point to the rim and the text reads clockwise as seen
//   from the side the display faces (the left side of the bicycle, see ride.h), centred at the top
//   of the wheel; there it stands upright. TopsIn: the tops point to the hub and the text reads
//   counter-clockwise, centred at the bottom of the wheel, upright there.
// - The second line goes under the first as read (nearer the hub for TopsOut, nearer the rim for
//   TopsIn), lineGap rings apart, and is centred on its own.
// - Place Outer puts the outermost ring of the block on ring 32, Inner its innermost on ring 1,
//   Ring puts the tops of the first line's letters on the chosen ring.
// - Ink is a lit LED (cell 0); everything else is dark (cell 1), positions N+1..512 included.
#include "memoryimage.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace orbisko {

// Ring r lies kHubRings + r ring spacings from the hub (the preview's 35 + 3r pixels over 3).
constexpr double kHubRings = 35.0 / 3.0;

// One line of text in cells: row 0 is the top of the letters, column 0 the first as read.
struct TextRaster {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> ink; // row-major, non-zero is ink

    TextRaster() = default;
    TextRaster(int w, int h) : width(w), height(h), ink(std::size_t(w) * std::size_t(h), 0) {}
    bool at(int x, int y) const { return ink[std::size_t(y) * std::size_t(width) + std::size_t(x)] != 0; }
    void set(int x, int y, bool v = true) { ink[std::size_t(y) * std::size_t(width) + std::size_t(x)] = v ? 1 : 0; }
};

enum class RimPlace { Outer, Inner, Ring };
enum class RimReading { TopsOut, TopsIn };

struct RimTextLayout {
    int N = 496;        // positions per revolution, 1..512
    int lineRings = 12; // height of a line in rings, 1..32
    RimPlace place = RimPlace::Outer;
    int ring = 32; // with RimPlace::Ring: the ring of the first line's tops
    RimReading reading = RimReading::TopsOut;
    int lineGap = 1; // rings between the two lines
};

// Why a text can't be laid out; what() says it in words. needed and available are positions
// (TooLong) or rings (TooHigh).
class RimTextError : public std::runtime_error {
public:
    enum Kind { Empty, TooLong, TooHigh };
    RimTextError(Kind kind, int needed, int available, const std::string& what)
        : std::runtime_error(what), kind(kind), needed(needed), available(available)
    {
    }
    Kind kind;
    int needed;
    int available;
};

// The rings of line `line` (0 or 1) in a layout of `lines` lines: row y of the line is on ring
// top + step·y (step -1 for TopsOut, +1 for TopsIn). Throws RimTextError(TooHigh) when the block
// leaves rings 1..32, std::invalid_argument for a layout out of range.
struct LineRings {
    int top;
    int step;
};
LineRings lineRingsOf(const RimTextLayout& layout, int lines, int line);

// Columns per ring of height for line `line`, so that letters keep their proportions at the
// line's middle ring: N / (2π·(kHubRings + middle ring)).
double columnsPerRing(const RimTextLayout& layout, int lines, int line);

// Lays out one or two lines (each exactly lineRings rows high) into bits: all 16384 cells are
// written. Throws RimTextError when the first line has no columns, when a line is wider than N
// positions ("the text takes 612 positions and does not fit in 496"), or when the lines do not
// fit in the 32 rings; std::invalid_argument for a raster of the wrong height or a bad layout.
// A second line without columns is left out.
void layRimText(const std::vector<TextRaster>& lines, const RimTextLayout& layout, BitGrid& bits);

} // namespace orbisko
