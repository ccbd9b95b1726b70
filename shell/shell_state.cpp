// The program shell's own state, zero until start-up.
#include "shell/shell_state.h"

shell_state_record shell_state;
