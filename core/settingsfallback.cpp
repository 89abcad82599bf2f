#include "settingsfallback.h"

namespace orbisko {

SettingsValues startingSettings()
{
    SettingsValues v;
    ConversionSettings& c = v.conversion;
    c.farbaPozadia = 0; // black
    c.farbaLED = 255;   // red
    c.prahR = c.prahG = c.prahB = 128;
    c.metoda = 0;
    c.negR = c.negG = c.negB = false;
    v.zaciatokVykreslovania = true;
    v.bodyNaKruznicu = 496;
    return v;
}

SettingsValues settingsToSave(const SettingsValues& current, const SettingsValues& atFailure,
                              const SettingsValues& standIn)
{
    SettingsValues v = current;
    auto keep = [](auto& value, const auto& failed, const auto& replacement) {
        if (value == failed)
            value = replacement;
    };
    keep(v.conversion.farbaPozadia, atFailure.conversion.farbaPozadia, standIn.conversion.farbaPozadia);
    keep(v.conversion.farbaLED, atFailure.conversion.farbaLED, standIn.conversion.farbaLED);
    keep(v.conversion.prahR, atFailure.conversion.prahR, standIn.conversion.prahR);
    keep(v.conversion.prahG, atFailure.conversion.prahG, standIn.conversion.prahG);
    keep(v.conversion.prahB, atFailure.conversion.prahB, standIn.conversion.prahB);
    keep(v.conversion.metoda, atFailure.conversion.metoda, standIn.conversion.metoda);
    keep(v.conversion.negR, atFailure.conversion.negR, standIn.conversion.negR);
    keep(v.conversion.negG, atFailure.conversion.negG, standIn.conversion.negG);
    keep(v.conversion.negB, atFailure.conversion.negB, standIn.conversion.negB);
    keep(v.zaciatokVykreslovania, atFailure.zaciatokVykreslovania, standIn.zaciatokVykreslovania);
    keep(v.bodyNaKruznicu, atFailure.bodyNaKruznicu, standIn.bodyNaKruznicu);
    return v;
}

} // namespace orbisko
