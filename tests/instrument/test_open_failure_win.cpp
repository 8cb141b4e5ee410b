#include <gtest/gtest.h>
#include <windows.h>

#include "instrument/serial_port.h"

using tuner::open_failure_kind;
using tuner::OpenFailure;

// Only a real Windows machine refuses a second handle on a COM port (wine allows
// it), so "busy" is shown here by its code.
TEST(OpenFailureKind, FromWin32Errors) {
    const std::pair<DWORD, OpenFailure::Kind> cases[] = {
        {ERROR_FILE_NOT_FOUND, OpenFailure::Kind::absent},
        {ERROR_PATH_NOT_FOUND, OpenFailure::Kind::absent},
        {ERROR_ACCESS_DENIED, OpenFailure::Kind::busy},
        {ERROR_SHARING_VIOLATION, OpenFailure::Kind::busy},
        {ERROR_GEN_FAILURE, OpenFailure::Kind::other},
        {ERROR_INVALID_PARAMETER, OpenFailure::Kind::other},
    };
    for (const auto& [code, kind] : cases) EXPECT_EQ(open_failure_kind(code), kind) << code;
}
