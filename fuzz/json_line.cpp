// The history reader's own JSON line parser against the DOM reader (nlohmann's) it
// stands in for: both take or refuse the same lines, and give the same values. The
// one difference is on purpose: the DOM reader skips a leading byte-order mark, the
// line parser refuses the line, as the file holds UTF-8 without one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json_read.h"
#include "history/json_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto own = tuner::JsonLineParser().parse(line);
    if (line.substr(0, 3) == "\xEF\xBB\xBF") {
        if (own) std::abort();
        return 0;
    }
    const auto dom = tuner::read_json(line, tuner::MAX_RECORD_DEPTH);
    if (own.has_value() != dom.value.has_value()) std::abort();
    if (own && own->dump() != dom.value->dump()) std::abort();
    return 0;
}
