/* Crashes after a second thread of its own has ended: Wine 8.0 then reports exit code 0, and the
 * test runner must still see the crash. */
#include <stdio.h>
#include <windows.h>

static DWORD WINAPI Work(void* unused) {
    (void)unused;
    return 0;
}

int main(void) {
    HANDLE thread = CreateThread(NULL, 0, Work, NULL, 0, NULL);
    if (!thread) return 2;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    puts("crashing");
    fflush(stdout);
    *(volatile int*)0 = 1;
    return 0;
}
