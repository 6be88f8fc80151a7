#pragma once

#include <functional>

class TDual;

// The tool from start to end: the application, the window and its event loop. A request to
// end from outside (comm::StopSignals) ends it as closing the window does, a firmware load
// cancelled as CANCELA cancels it; once the window is gone, and the port with it, the process
// ends as killed by that signal, so that whoever started it knows. started, when given, runs
// once the event loop has begun (the tests drive the window with it).
int RunTool(int& argc, char** argv, const std::function<void(TDual&)>& started = {});
