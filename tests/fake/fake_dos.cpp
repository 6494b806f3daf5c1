// The fake DOS: every dos_* service over in-memory drives, a scripted
// keyboard, captured console and printer bytes, a counted heap and one-shot
// failure switches.  It behaves like the Linux host wherever fake_dos.h does
// not say otherwise, except that DOS names are stored directly.
//
// Test code, so it may use the standard containers; the program code it
// serves may not.
#include "fake/fake_dos.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "catalogue/catalogue.h"
#include "control/control.h"
#include "dosio/dos.h"
#include "dosio/dosio.h"
#include "dosio/dosio_test.h"
#include "dosio/line_edit.h"
#include "entries/entries.h"
#include "inspect/inspect.h"
#include "inspect/inspect_io.h"
#include "control/control_test.h"

// ---- the machine's state ------------------------------------------------------

namespace {

struct node {
    int directory = 0;
    std::string data;
    uint16_t date = 0x5A21;
    uint16_t time = 0x6000;
    int attributes = 0x20;
    std::string host_name;       // shown by I when the DOS name is an alias
    // The size the directory gives, when fake_set_file_size said so; -1:
    // the size of data.  Creating or writing the file drops it.
    int64_t listed_size = -1;
    // fake_set_sparse: every aligned FAKE_HOLE_BLOCK of zeros is a hole.
    int sparse = 0;
    // The holes of a sparse file, fake_set_holes: (start, length) in
    // order, apart; their bytes in data are zeros.  Creating or writing
    // the file drops them.
    std::vector<std::pair<int64_t, int64_t>> holes;
    // A temporary file of dos_create_temp: the old file it may replace,
    // found as it was made (none: it replaces nothing).
    int temporary = 0;
    std::shared_ptr<node> replaces;
    // Children in byte order of their DOS names, as searches return them.
    std::map<std::string, std::shared_ptr<node>> children;
};

struct drive {
    std::shared_ptr<node> root;
    std::vector<std::string> cwd;
    unsigned free_clusters = 2048;
    int64_t free_bytes = -1;     // fake_set_free_bytes; -1: from the clusters
    int file_system = -1;        // fake_set_file_system; -1: a file system of its own
};

enum handle_kind { H_FREE, H_FILE, H_NUL, H_PRN };

struct handle {
    handle_kind kind = H_FREE;
    std::shared_ptr<node> file;
    size_t position = 0;
    int writable = 0;
};

// Times that the fake's clock gives to files written without a later
// dos_set_file_time: distinct from fake_add_file's default, so that a copy
// that forgets to carry the time over is seen.
const uint16_t CLOCK_DATE = 0x5B8F;   // 15-Dec-2025
const uint16_t CLOCK_TIME = 0x7BC0;   // 15:30:00

enum { MAX_HANDLES = 20, FIRST_FILE_HANDLE = 5, DRIVE_SLOTS = 26 };

struct failure_switch {
    int armed = 0;
    int skip = 0;
    int error = 5;
};

enum key_mode { KEY_AHEAD, KEY_ON_WAIT, KEY_AFTER_POLLS };

struct script_key {
    unsigned char key;
    key_mode mode;
    int polls;
};

struct search_state {
    std::shared_ptr<node> dir;
    char pattern[11];
    int attributes;
    std::string last;   // the last name returned
    int active;
};

struct machine {
    std::unique_ptr<drive> drives[DRIVE_SLOTS];
    int default_drive = -1;
    int major = 5, minor = 0;
    size_t heap_limit = 655360;
    size_t heap_used = 0;
    std::map<void *, size_t> blocks;
    handle handles[MAX_HANDLES];
    std::deque<script_key> script;
    std::deque<unsigned char> keyboard;
    int idle_grant = 0;   // most idle polls handed over at once
    std::string console, printer;
    size_t console_shown = 0;    // console bytes sent as of the last flush
    int progress_wanted = 0;
    unsigned long long clock_ms = 1000000;
    unsigned long long clock_per_read = 0;
    int console_writes = 0, printer_writes = 0;
    int64_t bytes_read = 0;      // by dos_read from files, for the holes' tests
    int next_data_calls = 0;
    failure_switch switches[FAKE_OP_COUNT];
    std::map<dos_find_data *, search_state> searches;
    dos_find_data *dta = nullptr;
    unsigned temp_files = 0;     // temporary files made, for their names
    std::function<void()> on_prompt;
    std::function<void()> on_temp_made;
    std::string discarded;       // "NAME\n" for each dos_discard done
    int pair_in = -1;            // the handles of dos_copy_source, until
    int pair_out = -1;           // either is closed
};

// Never destroyed: blocks a test left held (a run ended by dos_exit in
// mid-command) stay reachable through it until the process ends, instead of
// turning into leaks when the machine's tables are torn down at exit.
machine &m = *new machine;

// The longjmp guard of fake_run / fake_call; nested calls chain.
std::jmp_buf *exit_guard = nullptr;
int exit_code = 0;

int upper(int c)
{
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

// The call passed all its checks: answers the error when op's switch says
// that this one fails, else 0.
int switch_fails(fake_op op)
{
    failure_switch &s = m.switches[op];
    if (!s.armed)
        return 0;
    if (s.skip > 0) {
        s.skip--;
        return 0;
    }
    s.armed = 0;
    return s.error > 0 ? s.error : 5;
}

// ---- names and paths --------------------------------------------------------------

int drive_count(void)
{
    int count = 0;
    for (int i = 0; i < DRIVE_SLOTS; i++)
        if (m.drives[i])
            count = i + 1;
    return count;
}

int name_char_ok(int c, int wild)
{
    if (c == '*' || c == '?')
        return wild;
    if (c <= 0x20 || c == 0x7F)
        return 0;
    return std::strchr("\"+,./:;<=>[\\]|", c) == nullptr;
}

// One path component as DOS takes it: blanks dropped (8.3 fill), upper
// case, each field cut to its width.  0 when it cannot be a name.
int normalise_component(const std::string &raw, int wild, std::string *out)
{
    std::string text;
    for (char c : raw)
        if (c != ' ')
            text += (char)upper((unsigned char)c);
    if (text == "." || text == "..") {
        *out = text;
        return 1;
    }
    size_t dot = text.find('.');
    std::string base = text.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : text.substr(dot + 1);
    if (base.empty() || ext.find('.') != std::string::npos)
        return 0;
    for (char c : base + ext)
        if (!name_char_ok((unsigned char)c, wild))
            return 0;
    if (base.size() > 8)
        base.resize(8);
    if (ext.size() > 3)
        ext.resize(3);
    *out = ext.empty() ? base : base + "." + ext;
    return 1;
}

struct resolved {
    int drive;                       // 0 = A
    std::vector<std::string> dirs;   // from the root
    std::string name;                // last component, raw; "" after a '\'
};

// Splits a DOS path into drive, directory and last component.  Answers 0 or
// a DOS error: 15 for a drive without medium, 3 for a bad or escaping path.
int resolve(const char *path, resolved *r)
{
    const char *p = path;
    r->dirs.clear();
    r->name.clear();
    if (p[0] && p[1] == ':') {
        int letter = upper((unsigned char)p[0]);
        if (letter < 'A' || letter > 'Z')
            return DOS_ERR_INVALID_DRIVE;
        r->drive = letter - 'A';
        p += 2;
    } else {
        r->drive = m.default_drive;
    }
    if (r->drive < 0 || r->drive >= DRIVE_SLOTS || !m.drives[r->drive])
        return DOS_ERR_INVALID_DRIVE;
    if (*p == '\\' || *p == '/')
        p++;
    else
        r->dirs = m.drives[r->drive]->cwd;

    std::vector<std::string> parts;
    std::string part;
    for (; *p; p++) {
        if (*p == '\\' || *p == '/') {
            parts.push_back(part);
            part.clear();
        } else {
            part += *p;
        }
    }
    for (const std::string &raw : parts) {
        std::string name;
        if (!normalise_component(raw, 0, &name))
            return DOS_ERR_PATH_NOT_FOUND;
        if (name == ".")
            continue;
        if (name == "..") {
            if (r->dirs.empty())
                return DOS_ERR_PATH_NOT_FOUND;
            r->dirs.pop_back();
            continue;
        }
        r->dirs.push_back(name);
    }
    r->name = part;
    return 0;
}

std::shared_ptr<node> find_dir(int drive_index, const std::vector<std::string> &dirs)
{
    std::shared_ptr<node> n = m.drives[drive_index]->root;
    for (const std::string &d : dirs) {
        auto it = n->children.find(d);
        if (it == n->children.end() || !it->second->directory)
            return nullptr;
        n = it->second;
    }
    return n;
}

// The last component is "." or "..": the path names a directory, applied
// to r->dirs.  Answers 0, or 3 for ".." at the root.
int apply_dot_name(resolved *r, const std::string &name)
{
    if (name == "..") {
        if (r->dirs.empty())
            return DOS_ERR_PATH_NOT_FOUND;
        r->dirs.pop_back();
    }
    r->name.clear();
    return 0;
}

// NUL, PRN and LPT1 with any extension, in any directory.
handle_kind device_of(const std::string &name)
{
    std::string base = name.substr(0, name.find('.'));
    if (base == "NUL")
        return H_NUL;
    if (base == "PRN" || base == "LPT1")
        return H_PRN;
    return H_FREE;
}

// The directory and normalised last name of a path meant to name a file.
// Answers 0 or a DOS error (not_found for a name that cannot be one).
int locate(const char *path, std::shared_ptr<node> *dir, std::string *name,
           int *drive_index, int not_found)
{
    resolved r;
    int error = resolve(path, &r);
    if (error)
        return error;
    *dir = find_dir(r.drive, r.dirs);
    if (!*dir)
        return DOS_ERR_PATH_NOT_FOUND;
    if (drive_index)
        *drive_index = r.drive;
    if (!normalise_component(r.name, 0, name) || *name == "." || *name == "..")
        return not_found;
    return 0;
}

std::shared_ptr<node> child(const std::shared_ptr<node> &dir, const std::string &name)
{
    auto it = dir->children.find(name);
    return it == dir->children.end() ? nullptr : it->second;
}

// ---- handles ------------------------------------------------------------------------

int new_handle(handle_kind kind, std::shared_ptr<node> file, int writable)
{
    for (int h = FIRST_FILE_HANDLE; h < MAX_HANDLES; h++) {
        if (m.handles[h].kind == H_FREE) {
            m.handles[h].kind = kind;
            m.handles[h].file = file;
            m.handles[h].position = 0;
            m.handles[h].writable = writable;
            return h;
        }
    }
    return -4;   // too many open files
}

handle *file_handle(int h)
{
    if (h < FIRST_FILE_HANDLE || h >= MAX_HANDLES || m.handles[h].kind == H_FREE)
        return nullptr;
    return &m.handles[h];
}

// ---- keys ---------------------------------------------------------------------------

// Keys typed ahead enter the keyboard buffer as soon as every key before
// them in the script has.
void settle_script(void)
{
    while (!m.script.empty() && m.script.front().mode == KEY_AHEAD) {
        m.keyboard.push_back(m.script.front().key);
        m.script.pop_front();
    }
}

// The program waits for a key: the next one of the script is typed now,
// whatever its mode.  The end of the script is the end of input.
unsigned char wait_key(void)
{
    settle_script();
    if (m.keyboard.empty()) {
        if (m.script.empty())
            dos_exit(130);
        m.keyboard.push_back(m.script.front().key);
        m.script.pop_front();
        settle_script();
    }
    unsigned char key = m.keyboard.front();
    m.keyboard.pop_front();
    return key;
}

// DOS's default ctrl-C handling: the program ends at once.
void check_break(unsigned char key)
{
    if (key == 0x03) {
        m.console += "^C\r\n";
        dos_exit(130);
    }
}

int ends_with(const std::string &text, const char *tail)
{
    size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The command loop's prompt is on the screen: its "[ ]" with the cursor
// between the brackets, or a prefix echoed in the same place.  The settings
// menu ends its own prompt the same way, after its name.
int at_command_prompt(void)
{
    static const char *const prefixes[] = {"- ]\b\b", "+ ]\b\b", "~ ]\b\b", "@ ]\b\b"};
    if (ends_with(m.console, "[ ]\b\b"))
        return !ends_with(m.console, "Settings menu command:[ ]\b\b");
    for (const char *prefix : prefixes)
        if (ends_with(m.console, prefix))
            return 1;
    return 0;
}

int line_key(void)
{
    unsigned char key = wait_key();
    check_break(key);
    return key;
}

void line_echo(int c)
{
    m.console += (char)c;
}

} // namespace

// ---- the machine ----------------------------------------------------------------------

void fake_reset(void)
{
    for (auto &b : m.blocks)
        std::free(b.first);
    m.blocks.clear();
    for (int i = 0; i < DRIVE_SLOTS; i++)
        m.drives[i].reset();
    m.default_drive = -1;
    m.major = 5;
    m.minor = 0;
    m.heap_limit = 655360;
    m.heap_used = 0;
    for (handle &h : m.handles)
        h = handle();
    m.script.clear();
    m.keyboard.clear();
    m.idle_grant = 0;
    fake_clear_output();
    m.progress_wanted = 0;
    m.clock_ms = 1000000;
    m.clock_per_read = 0;
    m.bytes_read = 0;
    m.next_data_calls = 0;
    for (failure_switch &s : m.switches)
        s = failure_switch();
    m.searches.clear();
    m.dta = nullptr;
    m.on_prompt = nullptr;
    m.on_temp_made = nullptr;
    m.discarded.clear();
    m.pair_in = m.pair_out = -1;

    // The program's own state, back to a fresh start.  The records were
    // released above with every other block.
    set_default_settings();
    dos_version = 5;
    for (int i = 0; i < MAX_ENTRIES; i++)
        entry_table[i] = nullptr;
    entry_count = 0;
    tagged_bytes = 0;
    tagged_k = 0;
    current_path[0] = '\0';
    free_space = 0;
    std::memset(&dta, 0, sizeof dta);
    loop_cursor = 0;
    last_command = ' ';
    direction = 'f';
    drive_letters[0] = '\0';
    current_drive[0] = '\0';
    startup_drive[0] = '\0';
    file_spec[0] = '\0';
    // Console text the viewer or the hex dump had batched when a test
    // ended the program must not appear in the next test.
    batch_length = 0;
    line_edit_forget();
}

void fake_add_drive(char letter)
{
    int i = upper((unsigned char)letter) - 'A';
    if (i < 0 || i >= DRIVE_SLOTS)
        return;
    m.drives[i].reset(new drive());
    m.drives[i]->root = std::make_shared<node>();
    m.drives[i]->root->directory = 1;
    m.drives[i]->root->attributes = DOS_ATTR_DIRECTORY;
    if (m.default_drive < 0)
        m.default_drive = i;
}

void fake_set_file_system(char letter, int number)
{
    int i = upper((unsigned char)letter) - 'A';
    if (i >= 0 && i < DRIVE_SLOTS && m.drives[i])
        m.drives[i]->file_system = number;
}

// The file system of drive i (0 = A): drives without a number each have
// their own, numbered apart from any a test gives.
static int file_system_of(int i)
{
    if (i < 0 || i >= DRIVE_SLOTS || !m.drives[i])
        return -1;
    return m.drives[i]->file_system >= 0 ? m.drives[i]->file_system
                                         : 1000000 + i;
}

void fake_set_default_drive(char letter)
{
    m.default_drive = upper((unsigned char)letter) - 'A';
}

void fake_set_free_clusters(char letter, unsigned clusters)
{
    int i = upper((unsigned char)letter) - 'A';
    if (i >= 0 && i < DRIVE_SLOTS && m.drives[i]) {
        m.drives[i]->free_clusters = clusters;
        m.drives[i]->free_bytes = -1;
    }
}

void fake_set_free_bytes(char letter, int64_t bytes)
{
    int i = upper((unsigned char)letter) - 'A';
    if (i >= 0 && i < DRIVE_SLOTS && m.drives[i])
        m.drives[i]->free_bytes = bytes;
}

void fake_set_version(int major, int minor)
{
    m.major = major;
    m.minor = minor;
}

void fake_set_heap_limit(size_t bytes)
{
    m.heap_limit = bytes;
}

size_t fake_heap_in_use(void)
{
    return m.heap_used;
}

int fake_blocks_in_use(void)
{
    return (int)m.blocks.size();
}

// A test's own path: a fault in it is the test's fault, so it stops loudly.
static std::shared_ptr<node> test_dir(const char *path, std::string *name, int make)
{
    resolved r;
    if (resolve(path, &r) != 0) {
        std::fprintf(stderr, "fake DOS: bad test path '%s'\n", path);
        std::abort();
    }
    std::shared_ptr<node> n = m.drives[r.drive]->root;
    for (const std::string &d : r.dirs) {
        std::shared_ptr<node> next = child(n, d);
        if (!next && make) {
            next = std::make_shared<node>();
            next->directory = 1;
            next->attributes = DOS_ATTR_DIRECTORY;
            n->children[d] = next;
        }
        if (!next || !next->directory)
            return nullptr;
        n = next;
    }
    if (!normalise_component(r.name, 0, name))
        name->clear();
    return n;
}

void fake_mkdir(const char *path)
{
    std::string name;
    std::shared_ptr<node> dir = test_dir(path, &name, 1);
    if (!dir || name.empty())
        return;
    if (!child(dir, name)) {
        auto d = std::make_shared<node>();
        d->directory = 1;
        d->attributes = DOS_ATTR_DIRECTORY;
        dir->children[name] = d;
    }
}

void fake_add_file(const char *path, const std::string &data, uint16_t date,
                   uint16_t time, int attributes)
{
    std::string name;
    std::shared_ptr<node> dir = test_dir(path, &name, 1);
    if (!dir || name.empty()) {
        std::fprintf(stderr, "fake DOS: cannot add file '%s'\n", path);
        std::abort();
    }
    std::shared_ptr<node> f = child(dir, name);
    if (!f) {
        f = std::make_shared<node>();
        dir->children[name] = f;
    }
    f->directory = 0;
    f->data = data;
    f->date = date;
    f->time = time;
    f->attributes = attributes & ~DOS_ATTR_DIRECTORY;
}

void fake_set_current_dir(char letter, const char *dir)
{
    int i = upper((unsigned char)letter) - 'A';
    if (i < 0 || i >= DRIVE_SLOTS || !m.drives[i])
        return;
    std::vector<std::string> parts;
    std::string part;
    for (const char *p = dir;; p++) {
        if (*p == '\\' || *p == '/' || *p == '\0') {
            std::string name;
            if (!part.empty() && normalise_component(part, 0, &name))
                parts.push_back(name);
            part.clear();
            if (!*p)
                break;
        } else {
            part += *p;
        }
    }
    m.drives[i]->cwd = parts;
}

static std::shared_ptr<node> test_node(const char *path)
{
    std::string name;
    std::shared_ptr<node> dir = test_dir(path, &name, 0);
    if (!dir)
        return nullptr;
    if (name.empty())
        return dir;
    return child(dir, name);
}

int fake_exists(const char *path)
{
    return test_node(path) != nullptr;
}

std::string fake_file_data(const char *path)
{
    std::shared_ptr<node> n = test_node(path);
    return n ? n->data : std::string();
}

uint16_t fake_file_date(const char *path)
{
    std::shared_ptr<node> n = test_node(path);
    return n ? n->date : 0;
}

uint16_t fake_file_time(const char *path)
{
    std::shared_ptr<node> n = test_node(path);
    return n ? n->time : 0;
}

int fake_file_attributes(const char *path)
{
    std::shared_ptr<node> n = test_node(path);
    return n ? n->attributes : -1;
}

void fake_set_file_size(const char *path, int64_t size)
{
    std::shared_ptr<node> n = test_node(path);
    if (n && !n->directory)
        n->listed_size = size;
}

void fake_set_sparse(const char *path)
{
    std::shared_ptr<node> n = test_node(path);
    if (n && !n->directory)
        n->sparse = 1;
}

void fake_set_holes(const char *path,
                    const std::vector<std::pair<int64_t, int64_t>> &holes)
{
    std::shared_ptr<node> n = test_node(path);
    if (!n || n->directory)
        return;
    n->holes.clear();
    int64_t size = (int64_t)n->data.size();
    for (const auto &hole : holes) {
        int64_t start = hole.first < size ? hole.first : size;
        int64_t length = hole.second < size - start ? hole.second : size - start;
        if (length <= 0)
            continue;
        n->data.replace((size_t)start, (size_t)length, (size_t)length, '\0');
        n->holes.push_back({start, length});
    }
}

void fake_set_host_name(const char *path, const char *host)
{
    std::shared_ptr<node> n = test_node(path);
    if (n)
        n->host_name = host;
}

std::string fake_current_dir(char letter)
{
    int i = upper((unsigned char)letter) - 'A';
    if (i < 0 || i >= DRIVE_SLOTS || !m.drives[i])
        return std::string();
    std::string out;
    for (const std::string &d : m.drives[i]->cwd) {
        if (!out.empty())
            out += '\\';
        out += d;
    }
    return out;
}

static void list_files(const std::shared_ptr<node> &dir, const std::string &prefix,
                       std::vector<std::string> *out)
{
    for (auto &c : dir->children) {
        if (c.second->directory)
            list_files(c.second, prefix + c.first + "\\", out);
        else
            out->push_back(prefix + c.first);
    }
}

std::string fake_listing(void)
{
    std::vector<std::string> files;
    for (int i = 0; i < DRIVE_SLOTS; i++)
        if (m.drives[i])
            list_files(m.drives[i]->root, std::string(1, (char)('A' + i)) + ":\\", &files);
    std::string out;
    for (const std::string &f : files)
        out += f + "\n";
    return out;
}

int fake_open_handles(void)
{
    int n = 0;
    for (int h = FIRST_FILE_HANDLE; h < MAX_HANDLES; h++)
        if (m.handles[h].kind != H_FREE)
            n++;
    return n;
}

// ---- keys -----------------------------------------------------------------------------------

static void add_keys(const std::string &keys, key_mode mode, int polls)
{
    for (size_t i = 0; i < keys.size(); i++) {
        // Only the first key of an after-polls group waits for the polls;
        // the rest come with it, as a burst of typing would.
        key_mode mo = mode;
        if (mode == KEY_AFTER_POLLS && i > 0)
            mo = KEY_AHEAD;
        m.script.push_back(script_key{(unsigned char)keys[i], mo, polls});
    }
}

void fake_type_ahead(const std::string &keys)
{
    add_keys(keys, KEY_AHEAD, 0);
}

void fake_type_on_wait(const std::string &keys)
{
    add_keys(keys, KEY_ON_WAIT, 0);
}

void fake_type_after_polls(int polls, const std::string &keys)
{
    add_keys(keys, KEY_AFTER_POLLS, polls);
}

void fake_on_temp_made(const std::function<void()> &hook)
{
    m.on_temp_made = hook;
}

void fake_on_prompt(const std::function<void()> &hook)
{
    m.on_prompt = hook;
}

size_t fake_keys_left(void)
{
    return m.script.size() + m.keyboard.size();
}

// ---- output -----------------------------------------------------------------------------

std::string fake_console(void)
{
    return m.console;
}

std::string fake_printer(void)
{
    return m.printer;
}

std::string fake_console_shown(void)
{
    return m.console.substr(0, m.console_shown);
}

void fake_set_progress_wanted(int wanted)
{
    m.progress_wanted = wanted;
}

void fake_advance_clock(unsigned long long ms)
{
    m.clock_ms += ms;
}

void fake_clock_per_read(unsigned long long ms)
{
    m.clock_per_read = ms;
}

unsigned long long fake_clock(void)
{
    return m.clock_ms;
}

void fake_clear_output(void)
{
    m.console.clear();
    m.printer.clear();
    m.console_shown = 0;
    m.console_writes = 0;
    m.printer_writes = 0;
}

int64_t fake_bytes_read(void)
{
    return m.bytes_read;
}

int fake_next_data_calls(void)
{
    return m.next_data_calls;
}

int fake_write_calls(int handle)
{
    if (handle == DOS_STDOUT)
        return m.console_writes;
    if (handle == DOS_STDPRN)
        return m.printer_writes;
    return 0;
}

// ---- failure switches ------------------------------------------------------------------

void fake_fail(fake_op op, int skip, int error)
{
    if (op < 0 || op >= FAKE_OP_COUNT)
        return;
    m.switches[op].armed = 1;
    m.switches[op].skip = skip < 0 ? 0 : skip;
    m.switches[op].error = error;
}

int fake_fail_pending(fake_op op)
{
    return op >= 0 && op < FAKE_OP_COUNT && m.switches[op].armed;
}

// ---- running program code ----------------------------------------------------------

int fake_call(const std::function<void()> &code)
{
    std::jmp_buf guard;
    std::jmp_buf *outer = exit_guard;
    exit_guard = &guard;
    if (setjmp(guard) != 0) {
        exit_guard = outer;
        return exit_code;
    }
    code();
    exit_guard = outer;
    return -1;
}

int fake_run(const char *const *args, int count)
{
    // The program may write into its arguments (DOS hands it a writable
    // command tail), so each one gets its own buffer.
    static std::vector<std::vector<char>> storage;
    static std::vector<char *> argv;
    storage.clear();
    argv.clear();
    storage.push_back(std::vector<char>{'q', 'u', 'e', 'l', 'm', '\0'});
    for (int i = 0; i < count; i++) {
        const char *a = args[i];
        storage.push_back(std::vector<char>(a, a + std::strlen(a) + 1));
    }
    for (auto &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    int code = fake_call([] { quelm_main((int)argv.size() - 1, argv.data()); });
    return code < 0 ? 0 : code;
}

int fake_run_line(const std::string &command_tail)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : command_tail + " ") {
        if (c == ' ') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    std::vector<const char *> args;
    for (const std::string &w : words)
        args.push_back(w.c_str());
    return fake_run(args.data(), (int)args.size());
}

// ---- the DOS services -----------------------------------------------------------------

void dos_char_out(int c)
{
    m.console += (char)(c & 0xFF);
}

void dos_printer_out(int c)
{
    m.printer += (char)(c & 0xFF);
}

int dos_progress_wanted(void)
{
    return m.progress_wanted;
}

unsigned long long dos_clock_ms(void)
{
    return m.clock_ms;
}

void dos_console_flush(void)
{
    m.console_shown = m.console.size();
}

// The host sends the console's text before it waits or looks for a key.
static void console_sent(void)
{
    m.console_shown = m.console.size();
}

int dos_key_no_echo(void)
{
    console_sent();
    if (m.on_prompt && at_command_prompt())
        m.on_prompt();
    unsigned char key = wait_key();
    check_break(key);
    return key;
}

void dos_line_input(char *buffer)
{
    console_sent();
    // The fake keyboard has an Enter key, so LF is an ordinary control
    // character here, as on a console.
    line_edit(buffer, line_key, line_echo, 0);
}

int dos_input_status(void)
{
    console_sent();
    settle_script();
    if (m.keyboard.empty() && !m.script.empty() &&
        m.script.front().mode == KEY_AFTER_POLLS) {
        script_key &k = m.script.front();
        if (k.polls > 0) {
            k.polls--;
        } else {
            m.keyboard.push_back(k.key);
            m.script.pop_front();
            settle_script();
        }
    }
    if (m.keyboard.empty())
        return 0;
    // DOS checks for ctrl-C here too.
    if (m.keyboard.front() == 0x03) {
        m.keyboard.pop_front();
        check_break(0x03);
    }
    return 0xFF;
}

// By default every poll of the fake looks at the script, so that tests can
// count them.  With a grant the fake says, as the host does, how many of
// the next polls are sure to find no key, and counts them as made: as many
// as the key waiting for polls still waits for, any number while only keys
// typed on a wait are left, none while a key is there.  A caller that
// counts off every poll handed over before it asks again (or reads a key)
// meets each key at the same poll as one that asks every time.
int dos_input_idle_polls(void)
{
    if (m.idle_grant <= 0)
        return 0;
    settle_script();
    if (!m.keyboard.empty())
        return 0;
    if (m.script.empty() || m.script.front().mode == KEY_ON_WAIT)
        return m.idle_grant;
    script_key &k = m.script.front();
    if (k.mode != KEY_AFTER_POLLS)
        return 0;
    int n = k.polls < m.idle_grant ? k.polls : m.idle_grant;
    k.polls -= n;
    return n;
}

void fake_grant_idle_polls(int most)
{
    m.idle_grant = most;
}

int dos_select_drive(int drive_index)
{
    if (drive_index >= 0 && drive_index < DRIVE_SLOTS && m.drives[drive_index])
        m.default_drive = drive_index;
    return drive_count();
}

int dos_get_drive(void)
{
    return m.default_drive < 0 ? 0 : m.default_drive;
}

void dos_set_dta(dos_find_data *block)
{
    m.dta = block;
}

int dos_get_version(void)
{
    // DOS 1 had no version service and left AL at 0.
    int major = m.major <= 1 ? 0 : m.major;
    return (major & 0xFF) | ((m.minor & 0xFF) << 8);
}

// The drive of a DOS drive number (0 = default, 1 = A), or null for one
// without a medium.
static drive *drive_of(int drive_index)
{
    int i = drive_index == 0 ? m.default_drive : drive_index - 1;
    if (i < 0 || i >= DRIVE_SLOTS)
        return nullptr;
    return m.drives[i].get();
}

void dos_free_space(int drive_index, unsigned *sectors_per_cluster,
                    unsigned *free_clusters, unsigned *bytes_per_sector)
{
    drive *d = drive_of(drive_index);
    if (!d) {
        *sectors_per_cluster = 0xFFFF;
        return;
    }
    // A byte count set for the drive is told in whole clusters, as far as
    // the 16-bit count reaches.
    unsigned long long clusters = d->free_bytes >= 0 ? (unsigned long long)d->free_bytes / 32768
                                                     : d->free_clusters;
    *sectors_per_cluster = 64;
    *free_clusters = clusters > 65535 ? 65535 : (unsigned)clusters;
    *bytes_per_sector = 512;
}

// The clusters' worth, figured as 36h answers them, unless the test set
// the bytes themselves.
int dos_free_bytes(int drive_index, int64_t *bytes)
{
    drive *d = drive_of(drive_index);
    *bytes = 0;
    if (!d)
        return -DOS_ERR_INVALID_DRIVE;
    if (d->free_bytes >= 0) {
        *bytes = d->free_bytes;
        return 0;
    }
    unsigned sectors = 0, clusters = 0, per_sector = 0;
    dos_free_space(drive_index, &sectors, &clusters, &per_sector);
    *bytes = (int64_t)clusters * sectors * per_sector;
    return 0;
}

int dos_chdir(const char *path)
{
    resolved r;
    int error = resolve(path, &r);
    if (error)
        return -error;
    std::string name;
    if (!r.name.empty()) {
        if (!normalise_component(r.name, 0, &name))
            return -DOS_ERR_PATH_NOT_FOUND;
        if (name == "." || name == "..") {
            if (apply_dot_name(&r, name))
                return -DOS_ERR_PATH_NOT_FOUND;
        } else {
            r.dirs.push_back(name);
        }
    } else if (path[0] == '\0' || (path[1] == ':' && path[2] == '\0')) {
        return -DOS_ERR_PATH_NOT_FOUND;
    }
    if (!find_dir(r.drive, r.dirs))
        return -DOS_ERR_PATH_NOT_FOUND;
    size_t length = 0;
    for (const std::string &d : r.dirs)
        length += d.size() + 1;
    if (length > 0)
        length--;
    if (length > 63)
        return -DOS_ERR_PATH_NOT_FOUND;
    m.drives[r.drive]->cwd = r.dirs;
    return 0;
}

int dos_create(const char *name, int attribute)
{
    std::shared_ptr<node> dir;
    std::string leaf;
    int error = locate(name, &dir, &leaf, nullptr, DOS_ERR_PATH_NOT_FOUND);
    if (error)
        return -error;
    handle_kind device = device_of(leaf);
    std::shared_ptr<node> f = child(dir, leaf);
    if (!device && f && (f->directory || (f->attributes & DOS_ATTR_READ_ONLY)))
        return -DOS_ERR_ACCESS_DENIED;
    if (int fail = switch_fails(FAKE_CREATE))
        return -fail;
    if (device)
        return new_handle(device, nullptr, 1);
    if (!f) {
        f = std::make_shared<node>();
        f->attributes = (attribute & 0x07) | DOS_ATTR_ARCHIVE;
    }
    int h = new_handle(H_FILE, f, 1);
    if (h < 0)
        return h;
    f->data.clear();
    f->listed_size = -1;
    f->holes.clear();
    f->date = CLOCK_DATE;
    f->time = CLOCK_TIME;
    dir->children[leaf] = f;
    return h;
}

// The temporary file is hidden, named ~TMPnnnn.$$$ beside the destination.
int dos_create_temp(const char *name, char *temp, size_t size)
{
    if (size > 0)
        temp[0] = '\0';
    std::shared_ptr<node> dir;
    std::string leaf;
    int error = locate(name, &dir, &leaf, nullptr, DOS_ERR_PATH_NOT_FOUND);
    if (error)
        return -error;
    handle_kind device = device_of(leaf);
    std::shared_ptr<node> old = device ? nullptr : child(dir, leaf);
    if (old && (old->directory || (old->attributes & DOS_ATTR_READ_ONLY)))
        return -DOS_ERR_ACCESS_DENIED;
    if (int fail = switch_fails(FAKE_CREATE))
        return -fail;
    if (device) {
        std::snprintf(temp, size, "%s", name);
        return new_handle(device, nullptr, 1);
    }
    std::string path(name);
    size_t keep = path.find_last_of("\\:");
    path = keep == std::string::npos ? "" : path.substr(0, keep + 1);
    char made[16];
    do
        std::snprintf(made, sizeof made, "~TMP%04u.$$$", ++m.temp_files % 10000);
    while (child(dir, made));
    path += made;
    if (path.size() + 1 > size)
        return -DOS_ERR_ACCESS_DENIED;
    auto f = std::make_shared<node>();
    f->attributes = DOS_ATTR_ARCHIVE | DOS_ATTR_HIDDEN;
    f->date = CLOCK_DATE;
    f->time = CLOCK_TIME;
    f->temporary = 1;
    f->replaces = old;
    int h = new_handle(H_FILE, f, 1);
    if (h < 0)
        return h;
    dir->children[made] = f;
    std::memcpy(temp, path.c_str(), path.size() + 1);
    if (m.on_temp_made)
        m.on_temp_made();
    return h;
}

int dos_copy_source(int in, int out, int need_bytes)
{
    (void)need_bytes;
    handle *from = file_handle(in);
    handle *to = file_handle(out);
    if (!from || !to)
        return -DOS_ERR_INVALID_HANDLE;
    m.pair_in = m.pair_out = -1;
    if (in != out && from->kind == H_FILE && to->kind == H_FILE) {
        m.pair_in = in;
        m.pair_out = out;
        // A copy of a file with holes keeps its holes.
        to->file->sparse |= from->file->sparse;
    }
    return 0;
}

// The bytes of whole blocks from pos on that are holes of f, at most most.
static int64_t hole_blocks(const node &f, size_t pos, unsigned block, int64_t most)
{
    if (!f.sparse || block == 0 || block % FAKE_HOLE_BLOCK != 0 || pos % FAKE_HOLE_BLOCK != 0)
        return 0;
    int64_t n = 0;
    while (n + (int64_t)block <= most && pos + (size_t)n + block <= f.data.size() &&
           f.data.find_first_not_of('\0', pos + (size_t)n) >= pos + (size_t)n + block)
        n += block;
    return n;
}

int64_t dos_copy_pass(int in, int out, unsigned block, int64_t most)
{
    if (in != m.pair_in || out != m.pair_out || in < 0)
        return 0;
    handle *from = &m.handles[in];
    handle *to = &m.handles[out];
    int64_t n = hole_blocks(*from->file, from->position, block, most);
    if (n == 0)
        return 0;
    // The copy gets the hole as a write of its zeros would give it.
    std::string &data = to->file->data;
    if (data.size() < to->position + (size_t)n)
        data.resize(to->position + (size_t)n, '\0');
    data.replace(to->position, (size_t)n, (size_t)n, '\0');
    to->position += (size_t)n;
    from->position += (size_t)n;
    to->file->listed_size = -1;
    to->file->date = CLOCK_DATE;
    to->file->time = CLOCK_TIME;
    return n;
}

int64_t dos_skip_hole(int h, unsigned block, int64_t most)
{
    handle *hd = file_handle(h);
    if (!hd || hd->kind != H_FILE || h == m.pair_in || h == m.pair_out)
        return 0;
    int64_t n = hole_blocks(*hd->file, hd->position, block, most);
    hd->position += (size_t)n;
    return n;
}

int dos_replace(const char *temp, const char *name)
{
    std::shared_ptr<node> temp_dir, dir;
    std::string temp_leaf, leaf;
    int temp_drive = 0, drive = 0;
    int error = locate(temp, &temp_dir, &temp_leaf, &temp_drive, DOS_ERR_FILE_NOT_FOUND);
    if (error)
        return -error;
    if (device_of(temp_leaf))
        return 0;
    std::shared_ptr<node> f = child(temp_dir, temp_leaf);
    if (!f)
        return -DOS_ERR_FILE_NOT_FOUND;
    error = locate(name, &dir, &leaf, &drive, DOS_ERR_PATH_NOT_FOUND);
    if (error)
        return -error;
    if (dir != temp_dir)
        return -DOS_ERR_NOT_SAME_DEVICE;
    std::shared_ptr<node> old = child(dir, leaf);
    if (device_of(leaf) || (old && (old->directory || (old->attributes & DOS_ATTR_READ_ONLY))))
        return -DOS_ERR_ACCESS_DENIED;
    // Only a temporary file, and only onto the file found as it was made:
    // one that appeared, went or was swapped for another meanwhile stays.
    if (!f->temporary || old != f->replaces)
        return -DOS_ERR_ACCESS_DENIED;
    if (int fail = switch_fails(FAKE_REPLACE))
        return -fail;
    f->temporary = 0;
    f->replaces = nullptr;
    f->attributes &= ~DOS_ATTR_HIDDEN;
    dir->children.erase(temp_leaf);
    dir->children[leaf] = f;
    return 0;
}

int dos_open(const char *name, int mode)
{
    std::shared_ptr<node> dir;
    std::string leaf;
    int error = locate(name, &dir, &leaf, nullptr, DOS_ERR_FILE_NOT_FOUND);
    if (error)
        return -error;
    handle_kind device = device_of(leaf);
    std::shared_ptr<node> f = device ? nullptr : child(dir, leaf);
    if (!device && !f)
        return -DOS_ERR_FILE_NOT_FOUND;
    if (f && f->directory)
        return -DOS_ERR_ACCESS_DENIED;
    int access = mode & 3;
    if (access > 2)
        return -12;   // invalid access code
    if (f && access != 0 && (f->attributes & DOS_ATTR_READ_ONLY))
        return -DOS_ERR_ACCESS_DENIED;
    if (int fail = switch_fails(FAKE_OPEN))
        return -fail;
    return new_handle(device ? device : H_FILE, f, access != 0);
}

int dos_close(int h)
{
    if (h >= 0 && h < FIRST_FILE_HANDLE)
        return 0;
    if (!file_handle(h))
        return -DOS_ERR_INVALID_HANDLE;
    m.handles[h] = handle();
    if (h == m.pair_in || h == m.pair_out)
        m.pair_in = m.pair_out = -1;
    // A failed close has closed the handle all the same.
    if (int fail = switch_fails(FAKE_CLOSE))
        return -fail;
    return 0;
}

int dos_read(int h, void *buffer, unsigned count)
{
    if (h >= 0 && h < FIRST_FILE_HANDLE)
        return 0;
    handle *hd = file_handle(h);
    if (!hd)
        return -DOS_ERR_INVALID_HANDLE;
    if (hd->kind == H_PRN)
        return -DOS_ERR_ACCESS_DENIED;
    if (int fail = switch_fails(FAKE_READ))
        return -fail;
    if (hd->kind == H_NUL)
        return 0;
    m.clock_ms += m.clock_per_read;
    const std::string &data = hd->file->data;
    size_t n = 0;
    if (hd->position < data.size()) {
        n = data.size() - hd->position;
        if (n > count)
            n = count;
        std::memcpy(buffer, data.data() + hd->position, n);
    }
    hd->position += n;
    m.bytes_read += (int64_t)n;
    return (int)n;
}

int dos_next_data(int h, int64_t *zeros, int64_t *data)
{
    *zeros = 0;
    *data = INT64_MAX;
    handle *hd = file_handle(h);
    if (!hd)
        return -DOS_ERR_INVALID_HANDLE;
    if (hd->kind != H_FILE)
        return 0;
    m.next_data_calls++;
    int64_t at = (int64_t)hd->position;
    int64_t size = (int64_t)hd->file->data.size();
    if (hd->file->holes.empty() || at >= size)
        return 0;
    int64_t start = at;
    for (const auto &hole : hd->file->holes)
        if (start >= hole.first && start < hole.first + hole.second)
            start = hole.first + hole.second;
    int64_t end = size;
    for (const auto &hole : hd->file->holes)
        if (hole.first >= start && hole.first < end)
            end = hole.first;
    hd->position = (size_t)start;
    *zeros = start - at;
    *data = end - start;
    return 0;
}

// The second byte at `at` changed so that the CRC from the start of the
// file over both bytes comes out as before, the first having had its
// lowest bit flipped: one of the changes the CRC cannot tell apart.
static void make_crc_twin(std::string &data, size_t at)
{
    const unsigned char *bytes = (const unsigned char *)data.data();
    uint16_t before = at > 0 ? crc_update(bytes, (int)at, 0) : 0;
    uint16_t want = crc_update(bytes + at, 2, before);
    data[at] = (char)(data[at] ^ 0x01);
    unsigned char pair[2] = {(unsigned char)data[at], 0};
    for (int second = 0; second < 256; second++) {
        pair[1] = (unsigned char)second;
        if (crc_update(pair, 2, before) == want) {
            data[at + 1] = (char)second;
            return;
        }
    }
    std::fprintf(stderr, "fake DOS: no CRC twin at %zu\n", at);
    std::abort();
}

// The damage of an armed bad write to the n bytes just stored at `at`;
// answers how many of them the file holds now.
static size_t damage_write(std::string &data, size_t at, unsigned n)
{
    if (n == 0)
        return 0;
    if (switch_fails(FAKE_BAD_WRITE))
        data[at] = (char)(data[at] ^ 0x55);
    if (switch_fails(FAKE_FLIP_BIT))
        data[at + n / 2] = (char)(data[at + n / 2] ^ 0x01);
    if (n >= 2 && switch_fails(FAKE_CRC_TWIN))
        make_crc_twin(data, at);
    if (switch_fails(FAKE_LOSE_BYTE)) {
        data.erase(at, 1);
        return n - 1;
    }
    if (switch_fails(FAKE_EXTRA_ZERO)) {
        data.insert(at, 1, '\0');
        return n + 1;
    }
    if (switch_fails(FAKE_CUT_WRITE)) {
        data.erase(at + n / 2, n - n / 2);
        return n / 2;
    }
    return n;
}

int dos_write(int h, const void *buffer, unsigned count)
{
    const char *bytes = (const char *)buffer;
    if (h == DOS_STDOUT || h == DOS_STDERR || h == DOS_STDIN) {
        if (h == DOS_STDOUT)
            m.console_writes++;
        m.console.append(bytes, count);
        return (int)count;
    }
    if (h == DOS_STDPRN) {
        m.printer_writes++;
        m.printer.append(bytes, count);
        return (int)count;
    }
    if (h == 3)
        return (int)count;   // the auxiliary device swallows everything
    handle *hd = file_handle(h);
    if (!hd)
        return -DOS_ERR_INVALID_HANDLE;
    if (!hd->writable)
        return -DOS_ERR_ACCESS_DENIED;
    if (int fail = switch_fails(FAKE_WRITE))
        return -fail;
    unsigned n = count;
    if (switch_fails(FAKE_SHORT_WRITE))
        n = count / 2;
    if (hd->kind == H_NUL)
        return (int)n;
    if (hd->kind == H_PRN) {
        m.printer.append(bytes, n);
        return (int)n;
    }
    std::string &data = hd->file->data;
    if (data.size() < hd->position)
        data.resize(hd->position, '\0');
    size_t at = hd->position;
    data.replace(hd->position, n < data.size() - hd->position ? n : data.size() - hd->position,
                 bytes, n);
    hd->position += damage_write(data, at, n);
    hd->file->listed_size = -1;
    hd->file->holes.clear();
    hd->file->date = CLOCK_DATE;
    hd->file->time = CLOCK_TIME;
    hd->file->attributes |= DOS_ATTR_ARCHIVE;
    return (int)n;
}

int dos_delete(const char *name)
{
    std::shared_ptr<node> dir;
    std::string leaf;
    int error = locate(name, &dir, &leaf, nullptr, DOS_ERR_FILE_NOT_FOUND);
    if (error)
        return -error;
    if (device_of(leaf))
        return -DOS_ERR_ACCESS_DENIED;
    std::shared_ptr<node> f = child(dir, leaf);
    if (!f)
        return -DOS_ERR_FILE_NOT_FOUND;
    if (f->directory || (f->attributes & DOS_ATTR_READ_ONLY))
        return -DOS_ERR_ACCESS_DENIED;
    if (int fail = switch_fails(FAKE_DELETE))
        return -fail;
    dir->children.erase(leaf);
    return 0;
}

// A delete that the program asked for as the user's erase: noted, so that
// tests can tell it from the program's own clean-up deletes.
int dos_discard(const char *name)
{
    int result = dos_delete(name);
    if (result == 0)
        m.discarded += std::string(name) + "\n";
    return result;
}

std::string fake_discarded(void)
{
    return m.discarded;
}

int dos_get_current_dir(int drive_index, char *area)
{
    int i = drive_index == 0 ? m.default_drive : drive_index - 1;
    if (i < 0 || i >= drive_count())
        return -DOS_ERR_INVALID_DRIVE;
    std::string path = m.drives[i] ? fake_current_dir((char)('A' + i)) : std::string();
    size_t n = path.size() > 63 ? 63 : path.size();
    std::memcpy(area, path.data(), n);
    area[n] = '\0';
    return 0;
}

void dos_exit(int code)
{
    if (!exit_guard) {
        std::fprintf(stderr, "fake DOS: dos_exit(%d) outside fake_run/fake_call\n", code);
        std::abort();
    }
    exit_code = code;
    std::longjmp(*exit_guard, 1);
}

// The 11-character form of a name or pattern: name field of 8, extension
// field of 3, blank-filled; '*' is '?' to the end of its field.
static void eleven(const std::string &name, char out[11])
{
    std::memset(out, ' ', 11);
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    for (size_t i = 0; i < base.size() && i < 8; i++) {
        if (base[i] == '*') {
            std::memset(out + i, '?', 8 - i);
            break;
        }
        out[i] = base[i];
    }
    for (size_t i = 0; i < ext.size() && i < 3; i++) {
        if (ext[i] == '*') {
            std::memset(out + 8 + i, '?', 3 - i);
            break;
        }
        out[8 + i] = ext[i];
    }
}

static int wild_match(const char pattern[11], const std::string &name)
{
    char form[11];
    eleven(name, form);
    for (int i = 0; i < 11; i++)
        if (pattern[i] != '?' && pattern[i] != form[i])
            return 0;
    return 1;
}

// Fills the find data from the next match after s->last.
static int search_step(search_state *s)
{
    auto it = s->last.empty() ? s->dir->children.begin()
                              : s->dir->children.upper_bound(s->last);
    for (; it != s->dir->children.end(); ++it) {
        const node &n = *it->second;
        int hidden_bits = n.attributes & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY);
        if ((hidden_bits & ~s->attributes) != 0 || !wild_match(s->pattern, it->first))
            continue;
        s->last = it->first;
        dos_find_data *d = m.dta;
        d->attribute = (unsigned char)n.attributes;
        d->time = n.time;
        d->date = n.date;
        d->size = n.listed_size >= 0 ? n.listed_size : (int64_t)n.data.size();
        size_t len = it->first.size() > 12 ? 12 : it->first.size();
        std::memset(d->name, 0, sizeof d->name);
        std::memcpy(d->name, it->first.data(), len);
        return 0;
    }
    s->active = 0;
    return -DOS_ERR_NO_MORE_FILES;
}

int dos_find_first(const char *filespec, int attributes)
{
    if (!m.dta)
        return -DOS_ERR_NO_MORE_FILES;
    m.searches.erase(m.dta);
    resolved r;
    int error = resolve(filespec, &r);
    if (error)
        return -error;
    std::shared_ptr<node> dir = find_dir(r.drive, r.dirs);
    if (!dir)
        return -DOS_ERR_FILE_NOT_FOUND;
    std::string pattern;
    if (!normalise_component(r.name, 1, &pattern) || pattern == "." || pattern == "..")
        return -DOS_ERR_NO_MORE_FILES;
    if (int fail = switch_fails(FAKE_FIND))
        return -fail;
    search_state s;
    s.dir = dir;
    eleven(pattern, s.pattern);
    s.attributes = attributes;
    s.active = 1;
    int result = search_step(&s);
    if (result == 0)
        m.searches[m.dta] = s;
    return result;
}

void dos_find_limit(int entries)
{
    (void)entries;               // the fake always searches in full
}

int dos_find_next(void)
{
    if (!m.dta)
        return -DOS_ERR_NO_MORE_FILES;
    auto it = m.searches.find(m.dta);
    if (it == m.searches.end() || !it->second.active)
        return -DOS_ERR_NO_MORE_FILES;
    if (int fail = switch_fails(FAKE_FIND))
        return -fail;
    return search_step(&it->second);
}

int dos_rename(const char *old_name, const char *new_name)
{
    std::shared_ptr<node> old_dir, new_dir;
    std::string old_leaf, new_leaf;
    int old_drive = 0, new_drive = 0;
    int error = locate(old_name, &old_dir, &old_leaf, &old_drive, DOS_ERR_FILE_NOT_FOUND);
    if (error)
        return -error;
    std::shared_ptr<node> f = child(old_dir, old_leaf);
    if (device_of(old_leaf))
        return -DOS_ERR_ACCESS_DENIED;
    if (!f)
        return -DOS_ERR_FILE_NOT_FOUND;
    error = locate(new_name, &new_dir, &new_leaf, &new_drive, DOS_ERR_PATH_NOT_FOUND);
    if (error == DOS_ERR_INVALID_DRIVE)
        return -DOS_ERR_NOT_SAME_DEVICE;
    if (error)
        return -error;
    if (new_drive != old_drive)
        return -DOS_ERR_NOT_SAME_DEVICE;
    // Never replaces: a new name that designates any entry, the old one
    // included, is refused.
    if (device_of(new_leaf) || child(new_dir, new_leaf))
        return -DOS_ERR_ACCESS_DENIED;
    if (f->directory && new_dir != old_dir)
        return -DOS_ERR_ACCESS_DENIED;
    if (int fail = switch_fails(FAKE_RENAME))
        return -fail;
    old_dir->children.erase(old_leaf);
    new_dir->children[new_leaf] = f;
    return 0;
}

int dos_move(const char *old_name, const char *new_name)
{
    std::shared_ptr<node> old_dir, new_dir;
    std::string old_leaf, new_leaf;
    int old_drive = 0, new_drive = 0;
    int error = locate(old_name, &old_dir, &old_leaf, &old_drive, DOS_ERR_FILE_NOT_FOUND);
    if (error)
        return -error;
    if (device_of(old_leaf))
        return -DOS_ERR_ACCESS_DENIED;
    std::shared_ptr<node> f = child(old_dir, old_leaf);
    if (!f)
        return -DOS_ERR_FILE_NOT_FOUND;
    error = locate(new_name, &new_dir, &new_leaf, &new_drive, DOS_ERR_PATH_NOT_FOUND);
    if (error)
        return -error;
    if (f->directory || (f->attributes & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM)))
        return -DOS_ERR_ACCESS_DENIED;
    if (device_of(new_leaf) || child(new_dir, new_leaf))
        return -DOS_ERR_ACCESS_DENIED;
    if (file_system_of(old_drive) != file_system_of(new_drive))
        return -DOS_ERR_NOT_SAME_DEVICE;
    if (int fail = switch_fails(FAKE_MOVE))
        return -fail;
    old_dir->children.erase(old_leaf);
    new_dir->children[new_leaf] = f;
    return 0;
}

int dos_get_file_time(int h, uint16_t *time, uint16_t *date)
{
    handle *hd = file_handle(h);
    if (!hd)
        return -DOS_ERR_INVALID_HANDLE;
    *time = hd->file ? hd->file->time : 0;
    *date = hd->file ? hd->file->date : 0;
    return 0;
}

int dos_set_file_time(int h, uint16_t time, uint16_t date)
{
    handle *hd = file_handle(h);
    if (!hd)
        return -DOS_ERR_INVALID_HANDLE;
    if (hd->file) {
        hd->file->time = time;
        hd->file->date = date;
    }
    return 0;
}

int dos_commit_file(int h)
{
    if (!file_handle(h))
        return -DOS_ERR_INVALID_HANDLE;
    if (int fail = switch_fails(FAKE_COMMIT))
        return -fail;
    return 0;
}

void *dos_allocate(size_t bytes)
{
    if (bytes > m.heap_limit || m.heap_used > m.heap_limit - bytes)
        return nullptr;
    if (switch_fails(FAKE_ALLOC))
        return nullptr;
    void *block = std::malloc(bytes ? bytes : 1);
    if (!block)
        return nullptr;
    m.blocks[block] = bytes;
    m.heap_used += bytes;
    return block;
}

void dos_release(void *block)
{
    if (!block)
        return;
    auto it = m.blocks.find(block);
    if (it == m.blocks.end()) {
        // A block released twice or never allocated here: a program fault
        // that must not pass quietly.
        std::fprintf(stderr, "fake DOS: dos_release of a block not held\n");
        std::abort();
    }
    m.heap_used -= it->second;
    m.blocks.erase(it);
    std::free(block);
}

// The entry a path designates: a directory when it ends in '\', '.' or
// '..', else the named child.  nullptr when there is none.
static std::shared_ptr<node> entry_of(const char *path)
{
    resolved r;
    if (resolve(path, &r) != 0)
        return nullptr;
    std::string name;
    if (!r.name.empty()) {
        if (!normalise_component(r.name, 0, &name))
            return nullptr;
        if (name == "." || name == "..") {
            if (apply_dot_name(&r, name))
                return nullptr;
        }
    }
    std::shared_ptr<node> dir = find_dir(r.drive, r.dirs);
    if (!dir || name.empty() || name == "." || name == "..")
        return dir;
    return child(dir, name);
}

int dos_host_name(const char *path, char *out, size_t size)
{
    if (size > 0)
        out[0] = '\0';
    std::shared_ptr<node> n = entry_of(path);
    if (!n || n->host_name.empty() || size == 0)
        return 0;
    std::snprintf(out, size, "%s", n->host_name.c_str());
    return 1;
}

int dos_same_file(const char *a, const char *b)
{
    std::shared_ptr<node> x = entry_of(a);
    std::shared_ptr<node> y = entry_of(b);
    return x && x == y;
}

// The program's three checks as it made them before it asked once, the
// search block given back as it was.
void dos_output_facts_of(const char *source, const char *name, int attributes,
                         dos_output_facts *out)
{
    *out = dos_output_facts();
    if (std::strchr(name, '*') || std::strchr(name, '?'))
        return;
    out->same = dos_same_file(source, name);
    if (out->same)
        return;
    dos_find_data *saved = m.dta;
    dos_find_data found;
    m.dta = &found;
    out->hidden = dos_find_first(name, DOS_ATTR_HIDDEN) == 0 &&
                  (found.attribute & DOS_ATTR_HIDDEN) != 0;
    int opened = out->hidden ? -1 : dos_open(name, 0);
    if (opened >= 0) {
        dos_get_file_time(opened, &out->time, &out->date);
        dos_close(opened);
        out->exists = 1;
    } else if (!out->hidden && opened != -DOS_ERR_FILE_NOT_FOUND &&
               opened != -DOS_ERR_PATH_NOT_FOUND &&
               dos_find_first(name, attributes) == 0) {
        out->exists = 1;
        out->date = found.date;
        out->time = found.time;
    }
    m.searches.erase(&found);
    m.dta = saved;
}
