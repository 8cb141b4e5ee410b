#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "app/startup.h"

namespace tuner {

void end_process(int code) {
    std::fflush(nullptr);
    // _Exit ends in ExitProcess, which kills the other threads wherever they are
    // and then still runs every DLL's detach: Qt's and the C++ runtime's static
    // destructors, on locks those threads may have held. TerminateProcess runs none.
    if (TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code))) {
        // The end is under way; nothing more of this thread may run.
        for (;;) Sleep(INFINITE);
    }
    std::_Exit(code);
}

}  // namespace tuner
