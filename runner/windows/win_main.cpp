// The program's entry point, called by the run time's start-up.
#include "runner/windows/runner.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, wchar_t* commandLine, int showCommand) {
    return runner::winMain(instance, previous, commandLine, showCommand);
}
