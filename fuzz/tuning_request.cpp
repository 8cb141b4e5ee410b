// A request body as the reference tuning service receives it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "serve/tuning_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tuner::answer_tuning_request(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
