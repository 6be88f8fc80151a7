/*
 * Program entry point: hands the command line to RunTool and exits with its result.
 */
#include "run.h"

int main(int argc, char* argv[])
{
    return RunTool(argc, argv);
}
