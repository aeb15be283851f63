// kestrix: the command-line tool over the device library. The conventions every command
// follows are in cli/Command.h and cli/README.md.

#include "cli/Tool.h"

int main(int argc, char** argv) { return kestrix::runTool(argc, argv); }
