#pragma once
// What the window saves after a start whose settings file was missing or bad.
//
// Such a start goes on with zeros where nothing was read (black colours, zero thresholds). Saved
// as they are, they would give an all-black window at every later start. So each value the user
// has not changed since the failed read is saved from a stand-in instead: the good lines of the
// old file, and the starting settings for the rest.
#include "settings.h"

namespace orbisko {

// The values of the starting settings file installed with Orbisko (resources/nastavenia.cfg).
SettingsValues startingSettings();

// `current`: the values at close; `atFailure`: the values right after the failed read;
// `standIn`: the starting settings with the old file's good lines read over them.
SettingsValues settingsToSave(const SettingsValues& current, const SettingsValues& atFailure,
                              const SettingsValues& standIn);

} // namespace orbisko
