// shelfwatch-isolated: the helper program that runs the core's isolated jobs on
// Windows, where a child process cannot be forked (see sys/isolated_process.h).
// Started by the programs beside it with a job name; never by hand.
#include "report/workbook_reader.h"

#include "sys/isolated_process.h"

#include <array>

int main(int argc, char** argv) {
    const std::array jobs = {shelfwatch::report::xlsReaderJob()};
    // The request is a file name.
    return shelfwatch::sys::serveIsolatedJob(argc, argv, jobs, 1u << 16);
}
