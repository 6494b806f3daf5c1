// Start and end of the host: the settings are read before anything is
// printed, and every way out flushes the console, closes the printer and
// gives the terminal back.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "dosio/dos.h"
#include "dosio/host/host.h"
#include "dosio/host/host_settings.h"
#include "dosio/host/host_heap.h"
#include "dosio/host/host_paths.h"
#include "dosio/host/host_names.h"
#include "dosio/host/host_find.h"
#include "dosio/host/host_files.h"
#include "dosio/host/host_console.h"
#include "dosio/host/host_printer.h"
#include "dosio/host/host_terminal.h"
#include "dosio/host/host_trash.h"
#include "dosio/host/host_progress.h"

enum { EXIT_BAD_SETTING = 1, EXIT_NO_MEMORY = 2, EXIT_NOT_WRITTEN = 1, SMALLEST_HEAP = 1024 };

static unsigned long long configured_heap;

void host_apply(const host_settings *settings)
{
    files_close_all();
    find_forget_all();
    names_forget_all();
    drives_setup(settings);
    heap_set_limit(settings->heap);
    configured_heap = settings->heap;
    printer_setup(settings->printer);
}

// The terminal is given back before the printer command is waited for, so
// that a command that never ends can still be interrupted from the keyboard.
static void host_at_exit(void)
{
    console_flush();
    terminal_restore();
    printer_close();
    console_flush();
}

void host_start(void)
{
    char error[512];
    if (!host_configure(getenv("QUELM_DRIVES"), getenv("QUELM_PRINTER"),
                        getenv("QUELM_DOS_VERSION"), getenv("QUELM_HEAP"),
                        error, sizeof error) ||
        !trash_configure(getenv("QUELM_TRASH"), error, sizeof error) ||
        !settings_parse_progress(getenv("QUELM_PROGRESS"),
                                 &host_progress_setting, error,
                                 sizeof error)) {
        dprintf(2, "%s\n", error);
        _exit(EXIT_BAD_SETTING);
    }
    if (configured_heap < SMALLEST_HEAP) {
        static const char text[] = "not enough memory\n";
        (void)!write(1, text, sizeof text - 1);
        _exit(EXIT_NO_MEMORY);
    }
    atexit(host_at_exit);
    terminal_setup();
}

// Nothing is set up yet, SIGPIPE included: a closed pipe ends the program
// by that signal, as it ends any tool, and the shell says 141.
void host_answer_and_exit(const char *text)
{
    size_t left = strlen(text);
    while (left > 0) {
        ssize_t n = write(1, text, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            _exit(EXIT_NOT_WRITTEN);
        text += n;
        left -= (size_t)n;
    }
    _exit(0);
}

void dos_exit(int code)
{
    exit(code);
}

// Ends the program after ctrl-C, the end of input or a dead console: once,
// even when the clean-up itself meets the dead console again.
[[noreturn]] void host_abnormal_end(int code, int show_ctrl_c)
{
    static int ending;
    if (!ending) {
        ending = 1;
        files_remove_unfinished();
        if (show_ctrl_c)
            console_write("^C\r\n", 4);
        console_flush();
        printer_finish(1);
    }
    terminal_restore();
    _exit(code);
}
