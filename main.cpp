// quelm: interactive single-key file maintenance.
#include "control/control.h"
#include "dosio/host/host.h"

int main(int argc, char **argv)
{
    // --help and --version answer before any setting is read.
    if (const char *answer = command_line_answer(argc, argv))
        host_answer_and_exit(answer);
    host_start();
    quelm_main(argc, argv);
}
