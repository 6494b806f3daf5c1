// The progress figure of a long step over one file.  It is written to the
// console handle directly, not through print_string, so that the printer
// echo of a list never carries it, and it is always taken back before the
// step's own text goes on: the finished line holds exactly what the
// program printed.
#include <cstdio>

#include "dosio/dosio.h"

// " 37%": a blank and the percentage in three columns, so that every
// figure is as wide as the one before and the next overwrites it.
enum { FIGURE_WIDTH = 4 };

static const char back_over_figure[] = "\b\b\b\b";
static const char erase_figure[] = "\b\b\b\b    \b\b\b\b";

static void console_bytes(const char *bytes, int length)
{
    // DOS 1.x has no handle writes: one character at a time, as
    // print_string does there.
    if (dos_version == 1) {
        for (int i = 0; i < length; i++)
            dos_char_out((unsigned char)bytes[i]);
        return;
    }
    (void)dos_write(DOS_STDOUT, bytes, (unsigned)length);
}

// The share done in whole percent, never 100 before the step is over (a
// file may grow while it is read), figured without overflow at any size.
static int percent_done(const progress_meter *meter)
{
    int64_t done = meter->done < meter->total ? meter->done : meter->total;
    int64_t percent = meter->total > INT64_MAX / 100
                          ? done / (meter->total / 100)
                          : done * 100 / meter->total;
    return percent > 99 ? 99 : (int)percent;
}

void progress_start(progress_meter *meter, int64_t total)
{
    if (total > 0)
        dos_console_flush();
    meter->done = 0;
    meter->shown = -1;
    meter->total = 0;
    meter->due = 0;
    if (total <= 0 || !console_output || !dos_progress_wanted())
        return;
    meter->total = total;
    meter->due = dos_clock_ms() + PROGRESS_DELAY_MS;
}

// A figure that has not changed is not written again: a screen reader
// speaks every change, and a still figure says nothing new.
static void show_figure(progress_meter *meter)
{
    int percent = percent_done(meter);
    if (percent == meter->shown)
        return;
    char text[sizeof back_over_figure + FIGURE_WIDTH + 1];
    int n = 0;
    if (meter->shown >= 0)
        n = snprintf(text, sizeof text, "%s", back_over_figure);
    n += snprintf(text + n, sizeof text - (size_t)n, " %2d%%", percent);
    console_bytes(text, n);
    dos_console_flush();
    meter->shown = percent;
}

void progress_step(progress_meter *meter, int bytes)
{
    if (meter->total == 0 || bytes <= 0)
        return;
    meter->done += bytes;
    unsigned long long now = dos_clock_ms();
    if (now < meter->due)
        return;
    meter->due = now + PROGRESS_EVERY_MS;
    show_figure(meter);
}

void progress_end(progress_meter *meter)
{
    if (meter->shown >= 0)
        console_bytes(erase_figure, (int)sizeof erase_figure - 1);
    meter->shown = -1;
    meter->total = 0;
}
