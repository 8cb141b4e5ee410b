/*
 * Builds an append's bytes in one string; a lone CR also ends a line.
 */
#include "history/file_io.h"

namespace tuner {

std::string text_to_append(std::string_view line, char last) {
    std::string out;
    out.reserve(line.size() + 2 * LINE_END.size());
    if (last != '\n' && last != '\r') out += LINE_END;
    out += line;
    out += LINE_END;
    return out;
}

}  // namespace tuner
