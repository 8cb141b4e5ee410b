#pragma once

#include <nlohmann/json.hpp>

namespace tuner {

// The one value type for records, chart points and job payloads: an object whose
// members keep the order in which they were added or read, with number, text,
// null and nested values.
using Map = nlohmann::ordered_json;

}  // namespace tuner
