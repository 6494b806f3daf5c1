// quelm: interactive single-key file maintenance.
#include "control/control.h"
#include "dosio/host/host.h"

int main(int argc, char **argv)
{
    host_start();
    quelm_main(argc, argv);
}
