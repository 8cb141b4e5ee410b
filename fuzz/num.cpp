// _num on a text from outside (a tuning answer, a history record, an axis field).
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tuner::_num(tuner::Map(std::string(reinterpret_cast<const char*>(data), size)));
    return 0;
}
