// A fresh fake machine for the scenarios that start past start-up: drive
// C: made, current and start-up drive, and the program's path, file
// specification and drive letters set as start-up would leave them.  The
// rest of the program's state is fresh from fake_reset.
#pragma once

#include <cstdio>
#include <cstring>

#include "catalogue/catalogue.h"
#include "control/control.h"
#include "fake/fake_dos.h"

namespace support {

inline void fresh_machine_on_c(const char *path, const char *letters)
{
    fake_reset();
    fake_add_drive('C');
    std::memcpy(current_drive, "C:", 3);
    std::memcpy(startup_drive, "C:", 3);
    std::snprintf(current_path, sizeof current_path, "%s", path);
    std::snprintf(file_spec, sizeof file_spec, "*.*");
    std::snprintf(drive_letters, sizeof drive_letters, "%s", letters);
}

}  // namespace support
