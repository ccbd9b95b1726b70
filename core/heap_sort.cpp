// Heapsort over records of any size, with the caller's comparison.
#include "core/heap_sort.h"

namespace {

void swap_records(unsigned char* a, unsigned char* b, size_t size) {
  for (size_t i = 0; i < size; i++) {
    const unsigned char t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
}

// Moves the record at root down, swapping it with its larger child (2*root+1 or the one after)
// until neither child compares greater or no child lies below count.
void sift_down(unsigned char* base, size_t root, size_t count, size_t size,
               int (*compare)(const void*, const void*)) {
  for (;;) {
    size_t child = 2 * root + 1;
    if (child >= count) return;
    if (child + 1 < count && compare(base + child * size, base + (child + 1) * size) < 0) child++;
    if (compare(base + root * size, base + child * size) >= 0) return;
    swap_records(base + root * size, base + child * size, size);
    root = child;
  }
}

}  // namespace

void heap_sort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*)) {
  if (count < 2) return;
  unsigned char* bytes = static_cast<unsigned char*>(base);
  // Builds the heap from the last parent down: for count 5, i takes 1 then 0, and the
  // test-then-decrement stops at 0 without wrapping.
  for (size_t i = count / 2; i-- > 0;) sift_down(bytes, i, count, size, compare);
  // Each pass swaps the largest record to end and re-heaps the rest, leaving ascending order;
  // equal records may change places.
  for (size_t end = count - 1; end > 0; end--) {
    swap_records(bytes, bytes + end * size, size);
    sift_down(bytes, 0, end, size, compare);
  }
}
