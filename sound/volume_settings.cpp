// The volumes, at their defaults.
#include "sound/volume_settings.h"

double volume = 10.0;
double comp_volume = 8.0;
