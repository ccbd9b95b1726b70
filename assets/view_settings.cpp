// The field-of-view setting, at its default.
#include "assets/view_settings.h"

double fov = 110.0;
