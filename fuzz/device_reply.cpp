// The controller's 0x41 identity reply: any bytes the line delivers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "instrument/device_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tuner::device_info_from_reply(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
