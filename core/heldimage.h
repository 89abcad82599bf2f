#pragma once
// Which memory images the main window holds, what each belongs to, and what the display should
// hold after the last write. The window reports what happened (a conversion, a .bin opened, a
// completed read, write or format); this decides whether a write must convert first, which image
// a backup saves, and what a read is compared with.
#include "memoryimage.h"
#include "ringwalk.h"
#include "settings.h"

#include <cstdint>
#include <optional>

namespace orbisko {

// Everything a conversion's memory image depends on. `picture` is a number the window changes
// whenever its picture or crop changes.
struct ConversionInputs {
    std::uint64_t picture = 0;
    bool crop = false;    // the crop mode, else the whole picture stretched
    bool negativ = false; // the main window's "Negatívny" switch
    ConversionSettings conversion;
    int bodyNaKruznicu = 0;
    WheelGeometry geometry;
    bool operator==(const ConversionInputs&) const = default;
};

class HeldImages {
public:
    // Where the memory image to write (bajty) came from.
    enum class Origin { None, Conversion, File };
    // Which image a backup saves.
    enum class Latest { None, Written, Read }; // Written: bajty; Read: the read buffer

    // bajty were made by a conversion of `inputs`.
    void converted(const ConversionInputs& inputs);
    // bajty were loaded from a .bin file; they stand until the next conversion.
    void opened();
    // A read completed: the read buffer holds the display's 2048 bytes.
    void readCompleted();
    // A write of `bytes` completed: the display should hold them from now on.
    void written(const MemoryImage& bytes);
    // A format completed: the display holds none of the written images any more.
    void formatted();

    // True when bajty do not belong to what the window shows: nothing converted or opened yet,
    // or a conversion of other inputs than `now`. A .bin opened since is written as it is.
    bool writeNeedsConversion(const ConversionInputs& now) const;
    Origin origin() const { return origin_; }
    Latest latest() const { return latest_; }
    // What a read is compared with: the image of the last completed write since any format.
    const std::optional<MemoryImage>& expected() const { return expected_; }

private:
    Origin origin_ = Origin::None;
    Latest latest_ = Latest::None;
    std::optional<ConversionInputs> inputs_;
    std::optional<MemoryImage> expected_;
};

} // namespace orbisko
