// A second program that holds a project file mapped, for the tests of what happens to its bytes
// when another program changes the file while this one is stopped or short of room. Prints "mapped"
// once the file is mapped (with --limit-memory, after leaving itself almost no more address space
// to take, so that no copy fits in memory); on a line from its standard input it reads every mapped
// byte and prints "intact <0|1> lost <0|1> digest <FNV-1a of the bytes>". Exits 3 when the file is
// not mapped.
#include "project/mapped_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/resource.h>

namespace {

// The address space the program has taken, from /proc/self/status; 0 when unknown.
unsigned long long addressSpace()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return 0;
    char line[256];
    unsigned long long kib = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmSize:", 7) == 0)
            kib = std::strtoull(line + 7, nullptr, 10);
    }
    std::fclose(status);
    return kib * 1024;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::optional<QByteArray> bytes = mapProjectFile(QByteArray(argv[1]));
    if (!bytes)
        return 3;
    if (argc > 2 && std::strcmp(argv[2], "--limit-memory") == 0) {
        // Room for the copy's buffer of 1 MiB and little more.
        const rlim_t limit = rlim_t(addressSpace() + (4u << 20));
        const rlimit bound{limit, limit};
        if (addressSpace() == 0 || setrlimit(RLIMIT_AS, &bound) != 0)
            return 4;
    }
    std::printf("mapped\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    // Read in place: a copy of the QByteArray that detached would no longer be the mapping.
    const char* at = bytes->constData();
    quint64 digest = 14695981039346656037ull;
    for (qsizetype i = 0; i < bytes->size(); ++i)
        digest = (digest ^ quint8(at[i])) * 1099511628211ull;
    const bool intact = mappedBytesIntact({*bytes});
    std::printf("intact %d lost %d digest %016llx\n", int(intact), int(mappedBytesLost(*bytes)),
                static_cast<unsigned long long>(digest));
    return 0;
}
