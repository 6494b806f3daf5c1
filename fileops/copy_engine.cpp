// The copy engine: one file to a new path through one heap buffer, with the
// source's date and time carried over, an optional question before an
// existing file is replaced, and an optional read-back check.
//
// What the engine promises the user:
// - a file is never copied onto itself, whatever names reach it;
// - the copy is written beside the destination under a name no search
//   shows, and takes the destination's name in one step only when it is
//   whole (and, verified, found right): until then an old destination stays
//   exactly as it was, so a copy that fails or is stopped loses nothing;
// - a copy cut short (a key, a read or write failure, a full disk) leaves
//   no partial file behind;
// - a copy is never more open than its source;
// - a verified copy was read back from the medium, not from the cache,
//   and found to hold as many bytes as the source and the same ones.
#include <cstring>

#include "catalogue/catalogue.h"
#include "dosio/dosio.h"
#include "entries/entries.h"
#include "fileops/copy_check.h"
#include "fileops/fileops.h"
#include "inspect/inspect.h"

enum { IO_FAILED = -1, GO_ON = -1 };

// One copy in progress: what its stages share, and what the one clean-up
// at its end gives back.
struct copy_job {
    const char *source;
    const char *destination;
    int verify;
    int input;                   // handles, -1 when closed
    int output;
    unsigned char *buffer;
    replacement copy;            // the copy until it takes its place
    int had_old;                 // the destination existed before
    uint16_t date;
    uint16_t time;
    copy_check read;             // the source's bytes as they were read
    uint64_t written;            // the bytes the copy took
    int after_zeros;             // a verified copy: the last block read was
                                 // all zero (or none was read yet), so a
                                 // hole may follow
    progress_meter meter;        // how far the copy or read-back has come
};

static void print_quoted(const char *text, const char *path, const char *tail)
{
    print_string(text);
    print_string(path);
    print_string(tail);
}

// Equal names are one file even where DOS cannot tell (a file not yet
// there); different names may still be one file through a drive mapped
// twice or a link, which DOS is asked about.
static int refuse_itself(void)
{
    print_string("Can't copy a file to itself\n");
    return 1;
}

int copy_onto_itself(const char *source, const char *destination)
{
    if (std::strcmp(source, destination) != 0 &&
        !dos_same_file(source, destination))
        return 0;
    return refuse_itself();
}

void print_copy_line(const char *source, const char *destination)
{
    print_string("Copying ");
    print_padded(source, 22, ' ');
    if (std::strlen(source) > 22 || std::strlen(destination) > 22)
        print_string("\n     -> ");
    else
        print_string(" -> ");
    print_padded(destination, 22, ' ');
    print_string(" : ");
}

// The source's size for the progress figure.  The directory is searched
// only where a figure may be shown, so that a copy on a pipe asks DOS
// exactly what it always asked.
static int64_t copy_total(const char *source)
{
    return dos_progress_wanted() ? listed_file_size(source) : 0;
}

// The destination as DOS finds it, asked once for a copy (itself, hidden,
// an old file there): 1 with job->had_old and the old file's date and
// time, or 0 after the message that refuses the copy.
static int destination_usable(copy_job *job, uint16_t *date, uint16_t *time)
{
    if (std::strcmp(job->source, job->destination) == 0)
        return !refuse_itself();
    if (refuse_wildcard_output(job->destination))
        return 0;
    dos_output_facts facts;
    dos_output_facts_of(job->source, job->destination, SEARCH_ATTRIBUTES,
                        &facts);
    if (facts.same)
        return !refuse_itself();
    if (facts.hidden)
        return !refuse_output(job->destination);
    job->had_old = facts.exists;
    *date = facts.date;
    *time = facts.time;
    return 1;
}

// The source opened, the destination checked and asked about, the buffer
// and the new file taken.  GO_ON, or the copy's result.
static int open_and_ask(copy_job *job, int ask_overwrite)
{
    job->input = open_file(job->source, "r");
    if (job->input < 0) {
        print_quoted("Error opening input file '", job->source, "'\n\n");
        return 0;
    }
    get_file_time(job->input, &job->date, &job->time);

    // Nothing may be made before we know the destination is another file.
    // A hidden file cannot be created over: no question about it.
    uint16_t old_date = 0;
    uint16_t old_time = 0;
    if (!destination_usable(job, &old_date, &old_time))
        return 0;
    if (ask_overwrite && job->had_old) {
        int answer = ask_to_replace(job->destination, ASK_ABOUT_COPY,
                                    old_date, old_time);
        if (answer == 'A') {
            print_string("ABORT  <== Aborting copy\n");
            return 0;
        }
        if (answer == 'N') {
            print_string("No - copy omitted\n");
            return 1;
        }
    }

    job->buffer = (unsigned char *)dos_allocate(FILE_BUFFER_SIZE);
    if (job->buffer == nullptr) {
        print_string("Error allocating space\n");
        return 0;
    }
    // The copy is made beside the destination, which stays as it is.
    job->output = start_replacement(&job->copy, job->destination);
    if (job->output < 0)
        return 0;
    // The copy takes the source's bits, names and time, and the host may
    // move the bytes itself; a verified copy needs them in the buffer for
    // the source's check.
    (void)dos_copy_source(job->input, job->output, job->verify);
    return GO_ON;
}

// The bytes the host moves without the buffer before the next block: data
// it copied itself, or a hole, whose zeros the source's check takes.  A
// verified copy asks only where a hole may begin, after a block of zeros,
// so that a file of data costs no more calls than before.
static void pass_blocks(copy_job *job)
{
    if (job->verify && !job->after_zeros)
        return;
    int64_t passed = dos_copy_pass(job->input, job->output, FILE_BUFFER_SIZE,
                                   PASS_MOST);
    if (passed <= 0)
        return;
    if (job->verify)
        check_zeros(&job->read, (uint64_t)passed);
    job->written += (uint64_t)passed;
    progress_step(&job->meter, (int)passed);
}

static int next_block(copy_job *job)
{
    pass_blocks(job);
    return read_file(job->input, job->buffer, FILE_BUFFER_SIZE);
}

// Every block from the source to the copy, which gets the source's date
// and time and, to be verified, is committed to the medium.  GO_ON or 0.
static int copy_blocks(copy_job *job)
{
    print_copy_line(job->source, job->destination);
    check_start(&job->read);
    progress_start(&job->meter, copy_total(job->source));
    job->after_zeros = 1;
    int length = next_block(job);
    while (length != 0 && length != IO_FAILED) {
        if (key_ready()) {
            (void)read_key();
            progress_end(&job->meter);
            print_string("Copy aborted\n");
            return 0;
        }
        // The source's check is only needed to verify the copy.
        if (job->verify) {
            check_bytes(&job->read, job->buffer, (size_t)length);
            job->after_zeros = all_zero(job->buffer, (size_t)length);
        }
        int wrote = write_file(job->output, job->buffer, length);
        if (wrote < 0) {
            length = IO_FAILED;
            break;
        }
        job->written += (uint64_t)wrote;
        progress_step(&job->meter, wrote);
        length = next_block(job);
    }
    close_file(job->input);
    job->input = -1;
    set_file_time(job->output, job->date, job->time);
    // The read-back must see what the medium holds, so the data is
    // committed (and the cached copy dropped) before the file is read again.
    if (job->verify && length != IO_FAILED && commit_file(job->output) < 0)
        length = IO_FAILED;
    // Data written behind may fail only now: a copy whose close fails is
    // not whole.
    if (close_file(job->output) < 0)
        length = IO_FAILED;
    job->output = -1;
    // The figure stays through the commit, which may take a while: the
    // copy is not whole before it.
    progress_end(&job->meter);
    if (length == IO_FAILED) {
        print_string("  I/O Error occurred\n");
        return 0;
    }
    return GO_ON;
}

// A copy found wrong never replaces an old destination; with none, it is
// kept, as a copy always was.
static void keep_unless_replacing(copy_job *job)
{
    if (!job->had_old)
        (void)place_replacement(&job->copy);
}

// The copy read back and held against the source: as many bytes as were
// read and written, with the same CRC and the same hash.  GO_ON or 0.
static int verify_copy(copy_job *job)
{
    if (!job->verify)
        return GO_ON;
    print_string(" Verifying");
    // " Verifying" is on the screen while the copy is read back.
    progress_start(&job->meter, (int64_t)job->written);
    int handle = open_file(job->copy.temp, "r");
    if (handle < 0) {
        keep_unless_replacing(job);
        print_quoted("\nError opening file for verify '", job->destination,
                     "'\n\n");
        return 0;
    }
    copy_check copy;
    int last = check_file(handle, job->buffer, &copy, &job->meter);
    close_file(handle);
    progress_end(&job->meter);
    if (last == IO_FAILED) {
        print_string("  I/O Error occurred\n");
        return 0;
    }
    // Every byte read from the source went to the copy, and the copy as
    // the medium holds it is those bytes and no others.
    if (job->written != job->read.length ||
        !checks_agree(&copy, &job->read)) {
        keep_unless_replacing(job);
        print_string("\a  Verify error\n");
        return 0;
    }
    return GO_ON;
}

// The one clean-up of every copy: handles closed, a copy that did not take
// its place deleted, the buffer given back.
static void end_job(copy_job *job)
{
    if (job->input >= 0)
        close_file(job->input);
    if (job->output >= 0)
        close_file(job->output);
    (void)drop_replacement(&job->copy);
    if (job->buffer != nullptr)
        dos_release(job->buffer);
}

int copy_file(const char *source, const char *destination, int ask_overwrite,
              int verify)
{
    copy_job job;
    std::memset(&job, 0, sizeof job);
    job.source = source;
    job.destination = destination;
    job.verify = verify;
    job.input = job.output = -1;

    int result = open_and_ask(&job, ask_overwrite);
    if (result == GO_ON)
        result = copy_blocks(&job);
    if (result == GO_ON)
        result = verify_copy(&job);
    if (result == GO_ON) {
        result = place_replacement(&job.copy);
        print_string(result ? "  Done\n" : "  I/O Error occurred\n");
    }
    end_job(&job);
    return result;
}
