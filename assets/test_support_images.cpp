/*
 * Fixture helpers for the image tests. Files live under the test root's images folder: raw bytes
 * are written and read back whole, and PNGs are written through libpng from a png_fixture, with
 * optional palette, transparency and text chunks placed before or after the image data. The
 * platform log can be pointed at a per-test file and read back, seeded noise gives repeatable junk
 * input, take() copies and frees a buffer the code under test allocated, and console_since reads
 * the message ring from a saved write index.
 */
#include "assets/test_support_images.h"

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "core/memory.h"
#include "core/message_ring.h"
#include "platform/log.h"
#include "testing/test_env.h"

std::string fixture_path(const std::string& name) {
  return std::string(test_root()) + "/images/" + name;
}

void fixture_put(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  // Errors are ignored; if the folder cannot be made, the write fails quietly and the file is
  // simply absent.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), (std::streamsize)bytes.size());
}

std::string fixture_bytes(const std::string& path) {
  // A missing or unreadable file gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The chunk goes on whichever info struct is passed: the header info puts it before the image
// data, the end info after it.
static void add_text(png_structp png, png_infop info, const std::string& text) {
  png_text chunk = {};
  chunk.compression = PNG_TEXT_COMPRESSION_NONE;
  chunk.key = const_cast<char*>("Comment");
  chunk.text = const_cast<char*>(text.c_str());
  chunk.text_length = text.size();
  png_set_text(png, info, &chunk, 1);
}

void fixture_png(const std::string& path, const png_fixture& f) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  FILE* file = std::fopen(path.c_str(), "wb");
  // ASSERT in a void function returns at once, so nothing below runs without a file.
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_infop end = png_create_info_struct(png);
  std::vector<png_bytep> rows(f.height);
  // Every row is taken to be the same length, rows.size() / height: a 2 x 2 8-bit RGB image has 12
  // bytes, so 6 per row.
  const size_t row_bytes = f.rows.size() / f.height;
  for (int y = 0; y < f.height; y++) rows[y] = const_cast<png_bytep>(f.rows.data() + y * row_bytes);
  // libpng errors jump back here; the failure is recorded and the clean-up below still runs.
  if (setjmp(png_jmpbuf(png))) {
    ADD_FAILURE() << "libpng could not write " << path;
  } else {
    png_init_io(png, file);
    png_set_IHDR(png, info, f.width, f.height, f.bit_depth, f.colour_type, f.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!f.palette.empty())
      png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(f.palette.data()),
                   (int)f.palette.size() / 3);
    if (!f.trns.empty()) {
      if (f.colour_type == PNG_COLOR_TYPE_PALETTE) {
        png_set_tRNS(png, info, f.trns.data(), (int)f.trns.size(), nullptr);
      } else {
        png_color_16 key = {};
        // The two bytes form a big-endian 16-bit grey key: {0x01, 0x02} becomes 0x0102.
        key.gray = (png_uint_16)(f.trns[0] << 8 | f.trns[1]);
        png_set_tRNS(png, info, nullptr, 0, &key);
      }
    }
    if (!f.text_before.empty()) add_text(png, info, f.text_before);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    // Attached to the end info, this text is written by png_write_end, after the image rows.
    if (!f.text_after.empty()) add_text(png, end, f.text_after);
    png_write_end(png, end);
  }
  // The end info is destroyed separately, as png_destroy_write_struct only takes the header info.
  png_destroy_info_struct(png, &end);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

static std::string g_fixture_log_path;

// The file is named after the running test, so each test gets its own log under the images folder.
void log_to_fixture_file() {
  log_reset_for_tests();
  g_fixture_log_path =
      fixture_path(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".log");
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(g_fixture_log_path).parent_path(), ec);
  setenv("PAVO_LOGFILE", g_fixture_log_path.c_str(), 1);
}

std::string log_text() { return fixture_bytes(g_fixture_log_path); }

// A fixed seed gives the same bytes on every run; each byte is the low 8 bits of one generator
// draw.
std::vector<uint8_t> noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = (uint8_t)rng();
  return v;
}

// p is freed through check_free once copied, so the caller must not use it afterwards.
std::vector<uint8_t> take(uint8_t* p, size_t n) {
  std::vector<uint8_t> v(p, p + n);
  check_free(p);
  return v;
}

// Walks forward from mark, wrapping at message_ring_size, until the current write index; a mark
// equal to the write index gives no lines.
std::vector<std::string> console_since(int mark) {
  std::vector<std::string> lines;
  for (int i = mark; i != message_ring.write_index; i = (i + 1) % message_ring_size)
    lines.push_back(message_ring.lines[i]);
  return lines;
}
