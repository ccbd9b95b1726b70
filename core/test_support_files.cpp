/*
 * Builds test fixtures on disk and in memory: whole-file reads and writes, hand-framed gzip
 * streams with chosen header flags, scram and saf archives made by the game's own writers through
 * temporary files under test_root(), and repeatable pseudo-random bytes. Faults are reported
 * through gtest assertions, so a fixture that fails marks the running test failed; an ASSERT
 * returns only from the fixture function itself.
 */
#include "core/test_support_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/saf.h"
#include "core/scram.h"
#include "testing/test_env.h"

std::string fixture_read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void fixture_write(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  // The error is dropped into ec; a directory that can't be made shows up as the failed write
  // below.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

std::string fixture_gzip(const std::string& plain, int flags) {
  // The gzip header: the two magic bytes, method 8 (deflate), the caller's flag byte, a zero time,
  // no extra flags and OS 3; the optional fields follow in the order the format puts them (extra
  // 4, name 8, comment 16, then the two header-check bytes for flag 2).
  std::string out = {'\x1f', '\x8b', 8, static_cast<char>(flags), 0, 0, 0, 0, 0, 3};
  if (flags & 4) out += std::string("\x05\x00" "extra", 7);
  if (flags & 8) out += std::string("name.txt\0", 9);
  if (flags & 16) out += std::string("a comment\0", 10);
  if (flags & 2) out += std::string("\x12\x34", 2);
  z_stream z = {};
  // Window bits -15 give raw deflate with no zlib wrapper, since the gzip framing is built by hand
  // here.
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound plus slack lets the single Z_FINISH call finish the stream.
  std::string body(deflateBound(&z, plain.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(&body[0]);
  z.avail_out = static_cast<uInt>(body.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  body.resize(z.total_out);
  deflateEnd(&z);
  out += body;
  // The trailer: CRC-32 of the plain bytes, then their length modulo 2^32, both little-endian.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(plain.data()), static_cast<uInt>(plain.size()));
  for (int i = 0; i < 4; ++i) out += static_cast<char>((crc >> (8 * i)) & 0xFF);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((plain.size() >> (8 * i)) & 0xFF);
  return out;
}

std::string fixture_scramble(const std::string& plain) {
  const std::string path = std::string(test_root()) + "/scramble.tmp";
  FILE* f = std::fopen(path.c_str(), "wb");
  // Round-tripping through a file gives the exact bytes scram_write produces for a stream.
  EXPECT_EQ(scram_write(f, plain.data(), plain.size()), 1);
  std::fclose(f);
  const std::string bytes = fixture_read(path);
  std::remove(path.c_str());
  return bytes;
}

void fixture_saf(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members) {
  std::vector<std::string> paths;
  for (size_t i = 0; i < members.size(); ++i) {
    // saf_write takes member files by path, so each member's bytes go to member<i>.tmp first;
    // names and files point into members and paths, which outlive the call.
    paths.push_back(std::string(test_root()) + "/member" + std::to_string(i) + ".tmp");
    fixture_write(paths.back(), members[i].second);
  }
  std::vector<const char*> names, files;
  for (size_t i = 0; i < members.size(); ++i) {
    names.push_back(members[i].first.c_str());
    files.push_back(paths[i].c_str());
  }
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  ASSERT_EQ(saf_write(path.c_str(), names.data(), files.data(), static_cast<int>(members.size())), 1);
  for (const std::string& p : paths) std::remove(p.c_str());
}

std::string fixture_noise(size_t n, unsigned seed) {
  std::string s(n, '\0');
  // A xorshift32 run (shifts 13, 17, 5), so one seed always gives the same bytes; the +1 starts
  // seed 0 at 1, not at the zero state that xorshift never leaves.
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[i] = static_cast<char>(x & 0xFF);
  }
  return s;
}
