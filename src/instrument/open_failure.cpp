/*
 * Gives three kinds a fixed wording; `other` leaves the switch and returns system_text as it was
 * stored, even if empty.
 */
#include "instrument/open_failure.h"

namespace tuner {

std::string open_failure_reason(const OpenFailure& failure) {
    switch (failure.kind) {
        case OpenFailure::Kind::absent:
            return "不存在";
        case OpenFailure::Kind::busy:
            return "被其他程序占用";
        case OpenFailure::Kind::denied:
            return "无权访问";
        case OpenFailure::Kind::other:
            break;
    }
    return failure.system_text;
}

}  // namespace tuner
