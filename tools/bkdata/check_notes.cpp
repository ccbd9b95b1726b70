// Notes on a track's text files where the game's reader goes on without a
// word, as it should: other lines of "cameras" are ignored, a camera's gate
// list ends at its first token that is not a gate, a starting gate's extra
// words are never read. A modder who misspelled a word would still want to
// know, and so would one whose file lost its last bytes (a number cut
// short still reads as a number). Notes change no exit code.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/stream.h"
#include "terrain/track.h"
#include "tools/bkdata/commands.h"

namespace {

// Longest file read for notes; the readers themselves refuse far less.
const uint32_t notes_file_max = 64u << 20;

// The file's lines, their ends dropped; *ended is 0 when its last line has
// no line end. 0 when it can't be read.
int read_lines(const char* name, std::vector<std::string>* lines, int* ended) {
  stream* s = stream_open(name, "rb");
  if (!s) return 0;
  std::string text;
  char piece[65536];
  for (uint32_t n; text.size() < notes_file_max && (n = stream_read(s, piece, sizeof piece)) > 0;) text.append(piece, n);
  stream_close(s);
  *ended = text.empty() || text.back() == '\n';
  size_t from = 0;
  while (from < text.size()) {
    size_t to = text.find('\n', from);
    if (to == std::string::npos) to = text.size();
    std::string line = text.substr(from, to - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(line);
    from = to + 1;
  }
  return 1;
}

const char* skip_blanks(const char* p) { return p + std::strspn(p, " \t"); }

// What stands at p, up to 80 bytes of its line.
std::string what_stands(const char* p) { return std::string(p, strnlen(p, 80)); }

void note(const char* shown, const char* kind, int line, const std::string& text) {
  bkdata_print_line(shown, fmt("note: %s line %d: %s", kind, line, text.c_str()).c_str());
}

int note_cameras(const char* shown, const std::vector<std::string>& lines) {
  int notes = 0;
  for (size_t k = 0; k < lines.size(); k++) {
    const char* text = skip_blanks(lines[k].c_str());
    if (!*text) continue;
    const std::string word(text, std::strcspn(text, " \t"));
    if (word == "addcamera" || word == "fov" || word == "autofovsize") continue;  // the reader names their faults
    if (word != "gate") {
      note(shown, "cameras", (int)k + 1,
           "'" + what_stands(text) + "': no word the cameras file knows (addcamera, fov, autofovsize, gate); the game " +
               "ignores the line");
      notes++;
      continue;
    }
    // As the reader takes the list: it ends at the first token that is not
    // a gate number.
    const char* p = text + 4;
    for (;;) {
      char* end;
      const long g = std::strtol(p, &end, 10);
      if (end == p || (*end && *end != ' ' && *end != '\t') || g < 0 || g >= checkpoint_max) break;
      p = end;
    }
    p = skip_blanks(p);
    if (*p) {
      note(shown, "cameras", (int)k + 1,
           "the gate list ends at '" + what_stands(p) + "' (not a gate 0 to " + std::to_string(checkpoint_max - 1) +
               "); the game ignores the rest of the line");
      notes++;
    }
  }
  return notes;
}

// The starting gates: what a line holds past the angle and the three names
// the reader takes is never read.
int note_timing_gates(const char* shown, const std::vector<std::string>& lines) {
  size_t k = 0;
  while (k < lines.size() && !*skip_blanks(lines[k].c_str())) k++;
  if (k == lines.size() || std::strncmp(skip_blanks(lines[k].c_str()), "startinggate:", 13) != 0) return 0;
  int notes = 0;
  for (k++; k < lines.size(); k++) {
    const char* text = skip_blanks(lines[k].c_str());
    if (!*text) continue;
    if (std::strncmp(text, "checkpoints:", 12) == 0) break;
    float v[4];
    int end = -1;
    if (std::sscanf(text, " [ %f %f %f ] %f%n", &v[0], &v[1], &v[2], &v[3], &end) != 4 || end < 0) break;
    const char* p = text + end;
    if (*p && *p != ' ' && *p != '\t') {
      const char* angle = p;
      while (angle > text && angle[-1] != ' ' && angle[-1] != '\t' && angle[-1] != ']') angle--;
      const std::string rest(p, std::strcspn(p, " \t"));
      note(shown, "timing_gates", (int)k + 1,
           "'" + std::string(angle, (size_t)(p - angle)) + rest + "': the angle is read as " +
               std::string(angle, (size_t)(p - angle)) + " and '" + rest + "' as the gate's model");
      notes++;
      continue;
    }
    // A word where the model goes that names no file: the gate stands
    // without a model, and nothing says so.
    p = skip_blanks(p);
    const std::string model(p, std::strcspn(p, " \t"));
    if (!model.empty() && model != "null") {
      if (stream* m = stream_open(model.c_str(), "rb")) {
        stream_close(m);
      } else {
        note(shown, "timing_gates", (int)k + 1,
             "'" + model + "' stands where the gate's model goes, and no file of that name is found; the gate stands "
             "without one");
        notes++;
      }
    }
    for (int names = 0; names < 3 && *(p = skip_blanks(p)); names++) p += std::strcspn(p, " \t");
    p = skip_blanks(p);
    if (*p) {
      note(shown, "timing_gates", (int)k + 1,
           "'" + what_stands(p) + "' after the gate's model, texture and shape; the game never reads it");
      notes++;
    }
  }
  return notes;
}

}  // namespace

int bkdata_note_track_text(const char* name, const char* shown, const char* kind) {
  std::vector<std::string> lines;
  int ended = 1;
  if (!read_lines(name, &lines, &ended)) return 0;
  int notes = 0;
  if (std::strcmp(kind, "cameras") == 0) notes += note_cameras(shown, lines);
  if (std::strcmp(kind, "timing_gates") == 0) notes += note_timing_gates(shown, lines);
  if (!ended) {
    note(shown, kind, (int)lines.size(),
         "'" + what_stands(lines.back().c_str()) +
             "' has no line end: the file may be cut short (its last number then reads as less than was written)");
    notes++;
  }
  return notes;
}
