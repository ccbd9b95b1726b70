// The one record of test seams.
#include "core/test_seams.h"

test_seams_record test_seams;
