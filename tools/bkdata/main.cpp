// bkdata: makes the game's sample data and runs the game's own readers on
// files, headless.
#include "tools/bkdata/commands.h"

int main(int argc, char** argv) { return bkdata_main(argc, argv); }
