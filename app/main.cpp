// PelRin: strips the leading track numbers from music file names across a directory tree.

#include "app/commandline.h"
#include "app/tapp.h"
#include "platform/os/processsetup.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (const auto status = pelrin::HandleOwnOptions(argc, argv, std::cout, std::cerr))
        return *status;
    pelrin::SetUpProcess();
    // The program ends with exit code 0 whichever way it is left.
    pelrin::OwlMain(argc, argv);
    return 0;
}
