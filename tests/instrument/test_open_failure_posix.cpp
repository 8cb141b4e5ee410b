/*
 * Checks that each errno from a failed port open maps to absent, busy, denied or other, with
 * EISDIR and EIO as samples of errors that fall to other.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "instrument/serial_port.h"

using tuner::open_failure_kind;
using tuner::OpenFailure;

TEST(OpenFailureKind, FromErrno) {
    const std::pair<int, OpenFailure::Kind> cases[] = {
        {ENOENT, OpenFailure::Kind::absent}, {ENODEV, OpenFailure::Kind::absent},
        {ENXIO, OpenFailure::Kind::absent},  {EBUSY, OpenFailure::Kind::busy},
        {EACCES, OpenFailure::Kind::denied}, {EPERM, OpenFailure::Kind::denied},
        {EISDIR, OpenFailure::Kind::other},  {EIO, OpenFailure::Kind::other},
    };
    for (const auto& [err, kind] : cases) EXPECT_EQ(open_failure_kind(err), kind) << err;
}
