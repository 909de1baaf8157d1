#pragma once

#include <string>

namespace vintrel {

// How a drinker at the given displayed blood alcohol value is affected: one of
// thirteen fixed sentences, from "No noticeable effect." to "Death.".
const std::string& EffectDescription(double shown);

// The same for a value at or over the driving limit the user chose: from
// 0.08 on the description, under it the one that says so, "Over legal limit.
// DO NOT DRIVE.", since the descriptions below 0.08 read as if driving were
// allowed.
const std::string& OverLimitDescription(double shown);

}  // namespace vintrel
