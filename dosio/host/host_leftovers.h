// The copies that a killed run left under their temporary names.
#pragma once

// An entry host of the directory dirfd that is a copy a killed run left
// under its temporary name (".quelm-PID-N.tmp", a regular file of the
// user's, PID no longer running) is removed: 1 then, else 0.  A directory
// read calls it for each name that begins with '.'.
int host_leftover_removed(int dirfd, const char *host);
// 1 when host is of the form of the program's temporary files, which no
// search shows, whoever made them.
int host_temporary_name(const char *host);
