#pragma once

class QApplication;

namespace tuner {

// The program's start on an existing application object: theme, connection dialog,
// settings, main window, event loop. Returns the process's exit code: 0 when the
// operator cancels the first dialog (then no window, port or file has been
// created), otherwise the event loop's return code.
int run_startup(QApplication& app);

// Ends the process with `code` at once, after flushing stdio. Background jobs are
// never joined and may still be inside a Modbus or HTTP exchange: nothing they could
// touch is destroyed, no static destructor and no library's unload code runs.
[[noreturn]] void end_process(int code);

}  // namespace tuner
