// _parse_time on a record's time text; a time read back from its own record form
// must be the same time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "history/record_time.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto t = tuner::_parse_time(tuner::Map(std::string(reinterpret_cast<const char*>(data), size)));
    if (t && tuner::parse_record_time(tuner::format_record_time(*t)) != t) std::abort();
    return 0;
}
