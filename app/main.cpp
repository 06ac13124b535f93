// PelRin: strips the leading track numbers from music file names across a directory tree.

#include "app/tapp.h"
#include "platform/os/processsetup.h"

int main(int argc, char** argv)
{
    pelrin::SetUpProcess();
    // The program ends with exit code 0 whichever way it is left.
    pelrin::OwlMain(argc, argv);
    return 0;
}
