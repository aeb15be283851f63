#pragma once

namespace kestrix {

// The kestrix tool: reads the command line, runs one command with the conventions of
// Command.h and returns the exit code. Called once, from main, before any thread starts.
int runTool(int argc, char** argv);

}  // namespace kestrix
