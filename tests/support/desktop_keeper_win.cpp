// Keeps wine's desktop for a whole test run. Wine starts its desktop process from
// the first program that needs a window and hands it that program's standard error;
// ctest reads a test's output until every holder of that pipe is gone, so the test
// that happened to start the desktop lasted until the desktop closed, a minute and
// more later, when the last program left it. Started first with its output going
// nowhere, this program is the one that starts the desktop, and it stays on it until
// the wine server ends, so the desktop never closes and restarts under a test.
#include <windows.h>

int main() {
    // A message-only window joins the desktop and needs no display.
    CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    Sleep(INFINITE);
}
