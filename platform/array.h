#pragma once
// The platform layer's growable array. The runtime services keep their own
// (core/growable_array.h), with size_t counts and init/insert/remove; this
// one is the window layer's, appended to and freed whole.

struct array {
  void* items;
  int capacity;  // elements
  int count;
  int element_size;  // bytes
};

// Appends a copy of element (zeroes when element is null). When the array is
// full it doubles its capacity first (16 when it had none); if that fails it
// returns 0 and the array is unchanged. 1 on success.
int array_append(array* a, const void* element);
