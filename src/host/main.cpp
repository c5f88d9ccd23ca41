// Entry point of the olvarent executable.
#include "host/app_startup.h"

int main(int argc, char** argv)
{
    return runOlvarent(argc, argv);
}
