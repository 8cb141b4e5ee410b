// The text-to-integer rule on whatever the operator types; a value read back from
// its own decimal form must be the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/integer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto value = tuner::parse_integer(std::string_view(reinterpret_cast<const char*>(data), size));
    if (value && tuner::parse_integer(value->to_string()) != value) std::abort();
    return 0;
}
