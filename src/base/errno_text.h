#pragma once

#include <string>

namespace tuner {

// The C library's description of the error number `errnum`, in English, safe to
// call from several threads at once (strerror is not). Numbers that POSIX names but
// the platform's library does not describe (the Windows runtime knows no
// ETIMEDOUT) get the description glibc gives them, so that a text reads the same
// on every platform.
std::string errno_text(int errnum);

}  // namespace tuner
