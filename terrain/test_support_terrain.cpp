/*
 * Writes fixture files for the terrain tests and reads back the console's newest line.
 */
#include "terrain/test_support_terrain.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/message_ring.h"

void put_file(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string last_console_line() {
  // Steps back one slot from the write index, wrapping round the ring's size.
  return message_ring.lines[(message_ring.write_index + message_ring_size - 1) % message_ring_size];
}
