// What the processor offers, asked once at start-up.
#include "terrain/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

int mmx_available = 0;

void detect_mmx() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d)) mmx_available = (d >> 23) & 1;
#endif
}
