#pragma once

#include <array>
#include <string_view>

namespace tuner {

// One editable controller parameter: its holding register, the label the main window
// shows and the allowed range as text. The range is shown only, never enforced.
struct ParamInfo {
    int address;
    std::string_view name;
    std::string_view range;
};

struct ParamRow {
    std::string_view key;
    ParamInfo info;
};

// The core PID parameters, read together as three consecutive registers (61..63).
inline constexpr std::array<ParamRow, 3> PID_PARAMS{{
    {"p1", {61, "控制参数P1", "1~9999"}},
    {"p2", {62, "控制参数P2", "0~9999"}},
    {"rt", {63, "控制参数rt", "0~9999"}},
}};

// The auxiliary parameters, each read on its own, in this order.
inline constexpr std::array<ParamRow, 4> AUX_PARAMS{{
    {"fil", {40, "数字滤波FiL", "0~60"}},
    {"ctl", {64, "控制周期CTL", "0~255"}},
    {"chy", {60, "回差参数cHy", "0~9999"}},
    {"fimv", {272, "输出滤波FiMV", "1~1000"}},
}};

// The row of `key`, looked up in PID_PARAMS first, then in AUX_PARAMS; nullptr when
// neither table has it.
const ParamInfo* find_param(std::string_view key);

}  // namespace tuner
