// The loaders' verbosity: quiet until the command line asks for more.
#include "assets/verbose.h"

int verbose = 0;
