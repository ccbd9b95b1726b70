// The platform layer's growable array.
#include "platform/array.h"

#include <cstdlib>
#include <cstring>

int array_append(array* a, const void* element) {
  if (a->count == a->capacity) {
    // Capacity doubles so appends stay amortized constant; an empty array starts at 16 elements.
    const int capacity = a->capacity > 0 ? a->capacity * 2 : 16;
    void* items = std::realloc(a->items, static_cast<size_t>(capacity) * static_cast<size_t>(a->element_size));
    // realloc leaves the old block in place on failure, so items, capacity and count are
    // untouched.
    if (!items) return 0;
    a->items = items;
    a->capacity = capacity;
  }
  char* slot = static_cast<char*>(a->items) + static_cast<size_t>(a->count) * static_cast<size_t>(a->element_size);
  if (element)
    std::memcpy(slot, element, static_cast<size_t>(a->element_size));
  else
    std::memset(slot, 0, static_cast<size_t>(a->element_size));
  ++a->count;
  return 1;
}
