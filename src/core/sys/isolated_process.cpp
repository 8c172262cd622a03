// What the isolated helper does the same way on every system.
#include "sys/isolated_process.h"

namespace shelfwatch::sys {

const NamedJob* requestedJob(int argc, char** argv, std::span<const NamedJob> jobs) {
    if (argc != 2) return nullptr;
    const NamedJob* found = nullptr;
    for (const NamedJob& job : jobs) {
        if (job.name == argv[1]) found = &job;
    }
    return found;
}

}  // namespace shelfwatch::sys
