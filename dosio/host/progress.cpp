// What the program's progress figures need of the host: whether a person
// watches the console, a clock, and a way to send the console's text now.
#include <ctime>
#include <unistd.h>

#include "dosio/dos.h"
#include "dosio/host/host_console.h"
#include "dosio/host/host_progress.h"

int host_progress_setting = 1;

// Standard output does not change from a terminal to a pipe during a run,
// so it is looked at once.
int dos_progress_wanted(void)
{
    static int console_is_terminal = -1;
    if (console_is_terminal < 0)
        console_is_terminal = isatty(1) ? 1 : 0;
    return host_progress_setting && console_is_terminal;
}

unsigned long long dos_clock_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (unsigned long long)now.tv_sec * 1000ULL +
           (unsigned long long)now.tv_nsec / 1000000ULL;
}

void dos_console_flush(void)
{
    console_flush();
}
