// The race's demo settings, at their defaults.
#include "race/race_settings.h"

int record_demos = 0;
int demo_backups = 0;
