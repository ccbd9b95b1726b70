// The sound output, silent until start-up opens it.
#include "sound/sound_output.h"

sound_output_record sound_output;
