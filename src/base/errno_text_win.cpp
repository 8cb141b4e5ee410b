#include <cerrno>
#include <cstring>

#include "base/errno_text.h"

namespace tuner {
namespace {

// The POSIX numbers that mingw-w64 defines beyond what the Windows runtime
// describes, and that libmodbus or our own code can set.
const char* posix_supplement(int errnum) {
    switch (errnum) {
        case 0:
            return "Success";
        case ETIMEDOUT:
            return "Connection timed out";
        case ENOTSUP:
            return "Operation not supported";
        case EWOULDBLOCK:
            return "Resource temporarily unavailable";
        case ECONNRESET:
            return "Connection reset by peer";
        case ECONNREFUSED:
            return "Connection refused";
        case EPROTO:
            return "Protocol error";
        case EOVERFLOW:
            return "Value too large for defined data type";
        default:
            return nullptr;
    }
}

}  // namespace

std::string errno_text(int errnum) {
    if (const char* text = posix_supplement(errnum)) return text;
    char buf[256] = "";
    if (strerror_s(buf, sizeof buf, errnum) != 0) return "Unknown error " + std::to_string(errnum);
    return buf;
}

}  // namespace tuner
