// The controller's 0x41 identity reply, any bytes the line delivers: whether they
// are a whole reply, and what they say.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "instrument/device_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    tuner::_0x41_reply_complete(reply);
    tuner::device_info_from_reply(reply);
    return 0;
}
