#pragma once

#include <optional>
#include <string>

#include "base/guarded.h"

namespace tuner {

using OptText = std::optional<std::string>;

// The connected controller's identity, none until an identification succeeded.
// Written only by the identification job; never hold an empty text.
inline Guarded<OptText>& SERIAL_NO = never_destroyed<Guarded<OptText>>();
inline Guarded<OptText>& DEVICE_MODEL = never_destroyed<Guarded<OptText>>();
inline Guarded<OptText>& SOFT_VERSION = never_destroyed<Guarded<OptText>>();

}  // namespace tuner
