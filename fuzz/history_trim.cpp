// A history file's whole text through the 24-hour trim. The facts it reports are
// what the file keeps between appends in place of reading the file again, so they
// must be the facts of the content it leaves; and that content is not due again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "history/history_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tuner::LocalDateTime cutoff{2024, 5, 1, 12, 0, 0};
    const tuner::TrimResult result = tuner::trim_history_text(text, cutoff);
    std::string left(text);
    if (result.pieces) {
        left.clear();
        for (const auto piece : *result.pieces) left += piece;
        if (tuner::rewrite_due(result.facts, cutoff)) std::abort();
    }
    const tuner::TrimFacts facts = tuner::trim_facts(left);
    if (facts.has_blank != result.facts.has_blank || facts.oldest != result.facts.oldest) std::abort();
    return 0;
}
