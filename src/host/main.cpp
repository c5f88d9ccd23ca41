// Entry point of the olvarent executable: names the program, its version and its usage.
#include <cstdio>

int main()
{
    std::puts("Olvarent " OLVARENT_VERSION);
    std::puts("usage: olvarent [project-or-image-file]");
    return 0;
}
