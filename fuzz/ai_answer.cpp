// The body of a tuning service's 2xx answer through the client's checks. The pictures
// that go along with a recommendation must read back as sound, as the boxes read them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tuning/ai_answer.h"
#include "tuning/answer_pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto answer = tuner::parse_ai_answer(std::string_view(reinterpret_cast<const char*>(data), size));
    if (answer && answer.value->contains("window_fit") && !tuner::read_answer_pictures(*answer.value))
        __builtin_trap();
    return 0;
}
