#include "race/listener.h"

listener_record listener;
