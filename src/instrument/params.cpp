/*
 * Finds a parameter by scanning two constant tables, so the returned pointer never dangles.
 */
#include "instrument/params.h"

namespace tuner {

const ParamInfo* find_param(std::string_view key) {
    for (const auto& row : PID_PARAMS)
        if (row.key == key) return &row.info;
    for (const auto& row : AUX_PARAMS)
        if (row.key == key) return &row.info;
    return nullptr;
}

}  // namespace tuner
