// The body of a tuning service's 2xx answer through the client's checks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tuning/ai_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tuner::parse_ai_answer(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
