// A real temporary directory as drive C (and more drives on request) for
// the host tests, with small helpers to make host entries.
#pragma once

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "dosio/dos.h"
#include "dosio/host/host_files.h"
#include "dosio/host/host_settings.h"
#include "support/dates.h"
#include "support/temp_dir.h"
#include "support/text.h"

// The host time of a local date and time (month 1 to 12), daylight saving
// as the zone has it then.
inline time_t local_time(int year, int month, int day, int hour, int minute, int second)
{
    struct tm tm = support::calendar(year, month, day, hour, minute, second);
    return mktime(&tm);
}

class HostDir : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override
    {
        root = support::make_temp_dir("/tmp/quelm_host_");
        ASSERT_FALSE(root.empty());
        configure("C=" + root);
    }

    void TearDown() override
    {
        files_close_all();
        ASSERT_TRUE(support::remove_tree(root));
    }

    void configure(const std::string &drives, const char *heap = nullptr)
    {
        char error[512];
        std::string printer = root + "/printer.out";
        ASSERT_EQ(host_configure(drives.c_str(), printer.c_str(), nullptr,
                                 heap, error, sizeof error), 1)
            << error;
    }

    std::string path(const std::string &host) const { return root + "/" + host; }

    void make_file(const std::string &host, const std::string &data = "")
    {
        ASSERT_TRUE(support::write_whole_file(path(host), data)) << host;
    }

    void make_dir(const std::string &host)
    {
        ASSERT_EQ(mkdir(path(host).c_str(), 0755), 0) << host;
    }

    bool host_exists(const std::string &host) const
    {
        struct stat st;
        return lstat(path(host).c_str(), &st) == 0;
    }

    std::string host_data(const std::string &host) const
    {
        std::string data;
        return support::read_whole_file(path(host), &data) ? data : "<missing>";
    }

    // Every DOS name a search finds, with its attribute byte: "NAME:attr".
    std::vector<std::string> search(const char *filespec, int mask)
    {
        std::vector<std::string> found;
        dos_find_data dta;
        dos_set_dta(&dta);
        for (int r = dos_find_first(filespec, mask); r == 0; r = dos_find_next())
            found.push_back(std::string(dta.name) + ":" +
                            std::to_string(dta.attribute));
        return found;
    }

    std::vector<std::string> names(const char *filespec, int mask = 0x37)
    {
        std::vector<std::string> found;
        for (const std::string &entry : search(filespec, mask))
            found.push_back(entry.substr(0, entry.find(':')));
        return found;
    }
};
