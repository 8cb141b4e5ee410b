#pragma once

#include <cstdint>
#include <string>

#include "base/integer.h"
#include "base/map.h"
#include "base/result.h"
#include "instrument/modbus_link.h"

namespace tuner {

// Register scalings. SV and PV: 0.1 degC per count. MV: percent, 25600 counts =
// 100 %, divided first and multiplied second (13952 gives 54.50000000000001), not
// clamped. Registers are unsigned; no sign conversion anywhere.
double scale_tenths(std::uint16_t reg);
double scale_mv(std::uint16_t reg);

// Register operations. Each blocks until the controller answers or TIMEOUT passes,
// so they run on job threads only. Each holds serial_lock for each of its requests,
// opens the link by itself when none is open (with the connection settings in force
// at that moment) and never throws. `session` is the job's (see LinkSession); once
// it has ended, no further request goes out. After a time-out or any other failed
// receive the line is settled (line_guard.h) before the lock is let go; a failed
// request costs up to TIMEOUT + LINE_GUARD then, a good reply nothing extra. Every
// request sent is counted in line_counter (line_stats.h). Error texts:
//   "串口未连接"                  the link is not open and opening it failed, or the
//                                 session has ended
//   "Modbus读取错误: {text}"      the slave answered with an exception
//   "未返回数据"                  the answer carried fewer registers than asked for
//   "读取异常: {text}"            time-out, bad CRC, port fault, or a slave address
//                                 outside 0..247 (nothing is sent then)
// {text} is libmodbus' text for the error (see modbus_link.h for the split).

Result<double> read_sv(const LinkSession& session = LinkSession::current());  // register 0, degC
Result<double> read_pv(const LinkSession& session = LinkSession::current());  // register 258, degC
Result<double> read_mv(const LinkSession& session = LinkSession::current());  // register 257, percent

// p1, p2, rt from one read of registers 61..63, in this order.
Result<Map> read_pid_params(const LinkSession& session = LinkSession::current());

// fil, ctl, chy, fimv, in this order, each read on its own, under a hold of the lock
// of its own, so that a silent controller does not keep every other job off the
// line for four time-outs; a read that fails for any reason leaves its key null.
// The only error is "串口未连接", when the link cannot be opened for the first read.
Result<Map> read_aux_params(const LinkSession& session = LinkSession::current());

// Writes one parameter (function 06) at its register. Errors:
//   "未知参数: {name}"            `name` is in neither table; the link is not touched
//   "串口未连接"
//   "Modbus写入错误: {text}"      the slave answered with an exception
//   "写入异常: {text}"            time-out, bad CRC, port fault, or a slave address
//                                 outside 0..247 or a value outside 0..65535 (nothing
//                                 is sent then)
Result<bool> write_pid_param(const std::string& name, const Integer& value,
                             const LinkSession& session = LinkSession::current());

// Reads the PID parameters, then the auxiliary ones (two separate holds of the
// lock), and stores p1, p2, rt and ctl in _cached_pid. What failed to read keeps its
// cached value; errors are not reported.
void refresh_pid_cache(const LinkSession& session = LinkSession::current());

}  // namespace tuner
