#include <cstring>

#include "base/errno_text.h"

namespace tuner {
namespace {

// strerror_r comes in a GNU form (returns the text) and an XSI form (fills buf).
[[maybe_unused]] std::string chosen(const char* text, const char*) { return text; }
[[maybe_unused]] std::string chosen(int, const char* buf) { return buf; }

}  // namespace

std::string errno_text(int errnum) {
    char buf[256] = "";
    return chosen(strerror_r(errnum, buf, sizeof buf), buf);
}

}  // namespace tuner
