// The listener record: the scene sets it as it draws, the sound scene reads it.
#include "race/listener.h"

listener_record listener;
