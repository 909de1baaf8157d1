#pragma once

#include <string>

namespace vintrel {

// How a drinker at the given displayed blood alcohol value is affected: one of
// thirteen fixed sentences, from "No noticeable effect." to "Death.".
const std::string& EffectDescription(double shown);

}  // namespace vintrel
