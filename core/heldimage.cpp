#include "heldimage.h"

namespace orbisko {

void HeldImages::converted(const ConversionInputs& inputs)
{
    origin_ = Origin::Conversion;
    latest_ = Latest::Written;
    inputs_ = inputs;
}

void HeldImages::opened()
{
    origin_ = Origin::File;
    latest_ = Latest::Written;
    inputs_.reset();
}

void HeldImages::readCompleted() { latest_ = Latest::Read; }

void HeldImages::written(const MemoryImage& bytes) { expected_ = bytes; }

void HeldImages::formatted() { expected_.reset(); }

bool HeldImages::writeNeedsConversion(const ConversionInputs& now) const
{
    switch (origin_) {
    case Origin::None:
        return true;
    case Origin::File:
        return false;
    case Origin::Conversion:
        return !inputs_ || !(*inputs_ == now);
    }
    return true;
}

} // namespace orbisko
