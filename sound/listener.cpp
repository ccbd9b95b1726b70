/*
 * Holds the one listener record that listener.h declares.
 */
#include "sound/listener.h"

listener_record listener;
