// A history file's whole text through the reader, as the AI flow reads it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "history/history_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tuner::parse_history_text(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
