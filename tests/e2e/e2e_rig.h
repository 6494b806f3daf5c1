// The end-to-end rig: a temporary directory tree with files of chosen
// contents and times, and the real quelm binary run in it over pipes.
//
// Keys are sent one at a time, each only once the program waits for a key:
// its blocking wait shows in /proc/<pid>/syscall as a read of fd 0 (or a
// poll or select on fd 0 that may sleep), and the pipe must be empty, so a
// key is never seen by a poll before the program has asked for it.  When
// the keys are used up the rig closes standard input at the next wait:
// the program then meets the end of input.  A run that does not end within
// its timeout is killed and reported as timed out, so a hung program fails
// its test instead of hanging it.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

// 1-Jan-2020 12:00:00 UTC: the time given to files unless a test says
// otherwise (runs use TZ=UTC, so DOS sees 01-Jan-2020 12:00).
const time_t DEFAULT_MTIME = 1577880000;

// Seconds since the epoch of a UTC date and time.
time_t utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

class temp_tree {
public:
    temp_tree();
    ~temp_tree();
    temp_tree(const temp_tree &) = delete;
    temp_tree &operator=(const temp_tree &) = delete;

    // The base directory holds the tree and the rig's own files (the
    // printer sink); root() is the tree itself, the default drive C.
    const std::string &base() const { return base_; }
    const std::string &root() const { return root_; }
    std::string path(const std::string &relative) const;   // below root()

    void add_dir(const std::string &relative);
    // Makes missing parent directories; relative uses '/'.
    void add_file(const std::string &relative, const std::string &contents,
                  time_t mtime = DEFAULT_MTIME);
    int exists(const std::string &relative) const;
    std::string read(const std::string &relative) const;
    time_t mtime(const std::string &relative) const;
    // Every entry below root(), one "relative\n" line each (directories
    // with a trailing '/'), sorted: for checking that nothing else changed.
    std::string listing() const;

private:
    std::string base_, root_;
};

struct run_options {
    std::string cwd;                  // default: the tree's root
    std::vector<std::string> args;    // after argv[0]
    // NAME=VALUE entries over the base environment (PATH, TZ=UTC, LANG=C,
    // HOME and QUELM_PRINTER=<base>/printer.out); a bare NAME removes one.
    std::vector<std::string> env;
    std::string type_ahead;           // in the pipe before the program starts
    std::string keys;                 // each sent once the program waits
    int timeout_ms = 20000;
    // Called at each wait, before key `index` is sent (index equal to the
    // number of keys at the wait that closes the input), with the program's
    // pid: a test can change the tree or signal the program there.
    std::function<void(size_t index, int pid)> before_key;
    std::string binary;               // default: the built quelm
};

struct run_result {
    int exit_code = -1;               // 128 + signal when killed by one
    int timed_out = 0;
    std::string out;                  // every byte of standard output
    std::string err;                  // every byte of standard error
    size_t keys_sent = 0;
    int input_closed = 0;             // the rig ended the input at a wait
    std::string printer;              // what reached <base>/printer.out
};

run_result run_quelm(const temp_tree &tree, const run_options &options);

// Permissions do not bind root: when the tests run as root, sets o to run
// the program as nobody through setpriv, with the tree handed to nobody.
// False when that cannot be done (root without setpriv): skip the test.
bool run_as_user(const temp_tree &tree, run_options *o);

// Bytes made readable for failure messages: \r, \n, \t, \a, \b, \f, \e and
// \xNN for the other control and high bytes.
std::string visible(const std::string &bytes);

} // namespace e2e
