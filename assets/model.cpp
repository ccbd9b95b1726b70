// Reading ".jm" files into sub-mesh chains, their texture-gradient bounds,
// and freeing them.
#include "assets/model.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "assets/model_draw.h"
#include "assets/shader.h"
#include "core/file.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "core/text_lines.h"

// When nonzero, model_read calls model_build_lists on each model it returns.
int model_compile_lists = 0;

// Triangles dropped while reading the current file, and whether a sub-mesh
// broke off after its header.
static int dropped_triangles = 0;
// These are shared by all reads, so model_read clears them before each file.
static int submesh_broke = 0;
// Where and why the latest sub-mesh broke off, for the message ("" when
// none did).
static char break_reason[300];

// Keeps where the sub-mesh being read broke off: in which vertex or
// triangle, at which line, and whether the file ended there or something
// else stood in a number's place.
static void broke_at(stream* s, const char* name, const char* what, int index, int count) {
  // Skipping blanks first makes the peek see the next real character or the end of the file.
  stream_scanf(s, " ");
  const int ended = stream_peekc(s) < 0;
  const int line = text_line_of(name, text_stream_offset(s));
  if (ended)
    std::snprintf(break_reason, sizeof break_reason, "line %d: the file ends in %s %d of %d", line, what, index + 1,
                  count);
  else
    std::snprintf(break_reason, sizeof break_reason, "line %d: '%s' stands in %s %d of %d", line,
                  text_standing(s).text, what, index + 1, count);
}

// ": " and the reason a sub-mesh broke off, or "".
static const char* break_words() {
  // A static buffer: the text is only good until the next call.
  static char words[sizeof break_reason + 2];
  std::snprintf(words, sizeof words, "%s%s", break_reason[0] ? ": " : "", break_reason);
  return words;
}

// Rounds up to a multiple of 8: 41 becomes 48, 48 stays 48.
static size_t align8(size_t n) { return (n + 7) & ~static_cast<size_t>(7); }

model* model_alloc_submesh(int vertex_count, int triangle_count, int bone_count, const char* name) {
  // The counts are bounded before any size arithmetic, which keeps the products below small.
  if (vertex_count < 0 || vertex_count > model_max_vertices || triangle_count < 0 ||
      triangle_count > model_max_triangles || bone_count < 0 || bone_count > model_max_bones) {
    console_printf("Bad counts in model '%.900s': %d vertices, %d triangles, %d bones", name, vertex_count,
                   triangle_count, bone_count);
    return nullptr;
  }
  const size_t v = static_cast<size_t>(vertex_count);
  // A skinned sub-mesh gets two copies of its positions, normals and tangents; read_body fills the
  // second copy of positions and normals from the first.
  const size_t halves = bone_count > 0 ? 2 : 1;
  // Floats per vertex: three 3-wide arrays times halves, 2 texcoords, and 4 weights when skinned.
  // That makes 9+2 = 11 unskinned and 18+2+4 = 24 skinned.
  const size_t floats = v * (3 * halves * 3 + 2 + (bone_count > 0 ? 4 : 0));
  const size_t ints = v * (bone_count > 0 ? 4 : 0) + static_cast<size_t>(triangle_count) * 3;
  const size_t name_bytes = std::strlen(name) + 1;
  const size_t head = align8(sizeof(model));
  // Header, floats, ints and the name live in one block, so a single check_free releases a whole
  // sub-mesh.
  const size_t size = head + floats * sizeof(float) + ints * sizeof(int) + name_bytes;
  // The block comes zero-filled, so fields not set below start at zero.
  unsigned char* block = static_cast<unsigned char*>(check_calloc(1, size));
  if (!block) {
    console_printf("Out of memory reading model '%.900s'", name);
    return nullptr;
  }
  model* m = reinterpret_cast<model*>(block);
  float* f = reinterpret_cast<float*>(block + head);
  m->positions = f;
  f += 3 * halves * v;
  m->normals = f;
  f += 3 * halves * v;
  m->tangents = f;
  f += 3 * halves * v;
  m->texcoords = f;
  f += 2 * v;
  if (bone_count > 0) {
    m->weights = f;
    f += 4 * v;
  }
  int* i = reinterpret_cast<int*>(f);
  if (bone_count > 0) {
    m->bone_indices = i;
    i += 4 * v;
  }
  m->triangles = i;
  i += 3 * static_cast<size_t>(triangle_count);
  // The name sits last, right after the triangle indices.
  m->name = reinterpret_cast<char*>(i);
  std::memcpy(m->name, name, name_bytes);
  m->vertex_count = vertex_count;
  m->triangle_count = triangle_count;
  m->bone_count = bone_count;
  // Opaque white is the default; model_read_submesh overwrites it from the header.
  m->colour[0] = m->colour[1] = m->colour[2] = m->colour[3] = 1.0f;
  return m;
}

// Keeps, in order, the triangles for which keep() holds; returns how many
// went.
template <typename keep_fn>
static int filter_triangles(model* m, keep_fn keep) {
  // In-place, order-keeping compaction. Of 5 triangles where only triangle 1 fails, 0, 2, 3 and 4
  // move to slots 0..3, and 1 is returned.
  int kept = 0;
  for (int t = 0; t < m->triangle_count; ++t) {
    if (!keep(t)) continue;
    if (kept != t) std::memcpy(m->triangles + 3 * kept, m->triangles + 3 * t, 3 * sizeof(int));
    ++kept;
  }
  const int dropped = m->triangle_count - kept;
  m->triangle_count = kept;
  return dropped;
}

// Range filter, tangents, then the degeneracy filter: the tangent pass must
// only see indices inside the vertex arrays.
static void finish_triangles(model* m) {
  const int v = m->vertex_count;
  // A triangle with any corner outside 0..v-1 is dropped; every drop is added up for model_read's
  // message.
  dropped_triangles += filter_triangles(m, [&](int t) {
    const int* c = m->triangles + 3 * t;
    return c[0] >= 0 && c[0] < v && c[1] >= 0 && c[1] < v && c[2] >= 0 && c[2] < v;
  });
  model_compute_tangents(m);
  dropped_triangles += filter_triangles(m, [&](int t) { return !model_triangle_degenerate(m, t); });
}

static int read_floats(stream* s, float* out, int n) {
  for (int k = 0; k < n; ++k)
    if (stream_scanf(s, "%f", &out[k]) != 1) return 0;
  return 1;
}

// Reads the B weights of vertex i into its four slots.
static int read_weights(stream* s, model* m, int i, int* warned) {
  float* w = m->weights + 4 * i;
  int* b = m->bone_indices + 4 * i;
  for (int k = 0; k < 4; ++k) {
    // All four slots start empty, so a vertex with fewer influences has zero weights on bone 0.
    w[k] = 0.0f;
    b[k] = 0;
  }
  for (int bone = 0; bone < m->bone_count; ++bone) {
    float weight;
    if (stream_scanf(s, "%f", &weight) != 1) return 0;
    // !(weight > 0) also skips NaN as well as zero and negative weights.
    if (!(weight > 0.0f)) continue;
    int slot = 0;
    // With all four slots full, a further positive weight replaces the smallest kept one, whatever
    // its own size.
    for (int k = 1; k < 4; ++k)
      if (w[k] < w[slot]) slot = k;
    // A nonzero smallest slot means all four are taken. warned is per sub-mesh, so the warning
    // comes at most once for each.
    if (w[slot] != 0.0f && !*warned) {
      console_printf("Warning: vertex with more than 4 bone influences in '%.900s'", m->name);
      *warned = 1;
    }
    w[slot] = weight;
    b[slot] = bone;
  }
  // The sum is taken in double. Weights 2, 1, 1, 0 sum to 4 and become 0.5, 0.25, 0.25, 0.
  const double sum = static_cast<double>(w[0]) + w[1] + w[2] + w[3];
  if (sum > 0.0 && std::isfinite(sum)) {
    for (int k = 0; k < 4; ++k) w[k] = static_cast<float>(w[k] / sum);
  } else {
    // With no positive, finite sum, all four slots point at bone 0 with 0.25 each.
    for (int k = 0; k < 4; ++k) {
      w[k] = 0.25f;
      b[k] = 0;
    }
  }
  return 1;
}

// The vertices and triangles of a sub-mesh whose block is allocated.
static int read_body(stream* s, model* m) {
  const size_t v = static_cast<size_t>(m->vertex_count);
  int warned = 0;
  for (int i = 0; i < m->vertex_count; ++i) {
    float values[8];
    if (!read_floats(s, values, 8)) {
      broke_at(s, m->name, "vertex", i, m->vertex_count);
      return 0;
    }
    float* p = m->positions + 3 * i;
    float* n = m->normals + 3 * i;
    std::memcpy(p, values, 3 * sizeof(float));
    std::memcpy(n, values + 3, 3 * sizeof(float));
    m->texcoords[2 * i] = values[6];
    // v is stored flipped: 0.25 in the file becomes 0.75.
    m->texcoords[2 * i + 1] = 1.0f - values[7];
    if (m->bone_count > 0) {
      std::memcpy(m->positions + 3 * (v + i), p, 3 * sizeof(float));
      std::memcpy(m->normals + 3 * (v + i), n, 3 * sizeof(float));
      if (!read_weights(s, m, i, &warned)) {
        broke_at(s, m->name, "the weights of vertex", i, m->vertex_count);
        return 0;
      }
    }
  }
  // The triangle corners read as one flat run; k / 3 is the triangle being read.
  for (int k = 0; k < 3 * m->triangle_count; ++k)
    if (stream_scanf(s, "%d", &m->triangles[k]) != 1) {
      broke_at(s, m->name, "triangle", k / 3, m->triangle_count);
      return 0;
    }
  return 1;
}

// Every count comes from a header: before the block is allocated, the rest
// of the file must at least hold one byte for each number the counts ask for.
static int counts_fit(stream* s, const char* name, int vertices, int triangles, int bone_count) {
  if (vertices < 0 || vertices > model_max_vertices || triangles < 0 || triangles > model_max_triangles ||
      bone_count < 0 || bone_count > model_max_bones)
    return 1;  // the allocator refuses these with its own message
  // Each vertex needs 8 numbers plus one weight per bone, and each triangle 3. For 1000 vertices,
  // 2 bones and 500 triangles that is 10000 + 1500 = 11500 bytes at least; 64 bits keep the
  // product from overflowing.
  const uint64_t numbers = (uint64_t)vertices * (uint64_t)(8 + bone_count) + 3 * (uint64_t)triangles;
  if (numbers <= stream_remaining(s)) return 1;
  std::snprintf(break_reason, sizeof break_reason, "line %d: the file is too short for %d vertices and %d triangles",
                text_line_of(name, text_stream_offset(s)), vertices, triangles);
  return 0;
}

model* model_read_submesh(stream* s, const char* name, int bone_count) {
  float material[5];
  int vertices, triangles;
  // Five material values, then the vertex and triangle counts.
  const int header = stream_scanf(s, "%f %f %f %f %f %d %d", &material[0], &material[1], &material[2], &material[3],
                                  &material[4], &vertices, &triangles);
  if (header != 7) {
    // A header begun and not finished is a sub-mesh cut short; none at all
    // is the end of the chain.
    if (header > 0) {
      submesh_broke = 1;
      broke_at(s, name, "the header of a sub-mesh, number", header, 7);
    }
    return nullptr;
  }
  if (!counts_fit(s, name, vertices, triangles, bone_count)) {
    submesh_broke = 1;
    return nullptr;
  }
  model* m = model_alloc_submesh(vertices, triangles, bone_count, name);
  if (!m) return nullptr;
  m->shininess = material[0];
  m->colour[0] = material[2];
  m->colour[1] = material[3];
  m->colour[2] = material[4];
  // A negative first material value takes the alpha from the second value; otherwise the sub-mesh
  // is opaque.
  m->colour[3] = material[0] >= 0.0f ? 1.0f : material[1];
  // Reflective only when the first material value equals model_mode_reflective exactly.
  m->reflective = material[0] == static_cast<float>(model_mode_reflective);
  if (!read_body(s, m)) {
    submesh_broke = 1;
    check_free(m);
    return nullptr;
  }
  finish_triangles(m);
  // A display list is wanted when shaders are active, or for an unskinned sub-mesh with a
  // non-negative first material value.
  m->list_wanted = shaders_active || (bone_count == 0 && material[0] >= 0.0f);
  return m;
}

static model* read_headerless(stream* s, const char* name) {
  int vertices, triangles;
  if (stream_scanf(s, "%d %d", &vertices, &triangles) != 2) {
    console_printf("Can't read model '%.900s'", name);
    return nullptr;
  }
  if (!counts_fit(s, name, vertices, triangles, 0)) {
    console_printf("Model '%.600s' breaks off%s", name, break_words());
    return nullptr;
  }
  model* m = model_alloc_submesh(vertices, triangles, 0, name);
  if (!m) return nullptr;
  // A headerless file has no material: fixed shininess, opaque white and no bones.
  m->shininess = 32.0f;
  if (!read_body(s, m)) {
    console_printf("Model '%.600s' breaks off%s", name, break_words());
    check_free(m);
    return nullptr;
  }
  finish_triangles(m);
  m->list_wanted = 1;
  return m;
}

static model* read_versioned(stream* s, const char* name, int version) {
  int bones = 0;
  if (version == 2) {
    static char word[stream_scan_default_width + 1];
    // The word after the bone count is read into a static buffer and not used.
    if (stream_scanf(s, " %d %1023s", &bones, word) != 2) {
      console_printf("Model '%.900s' lacks its bone count", name);
      return nullptr;
    }
    if (bones < 0 || bones > model_max_bones) {
      console_printf("Model '%.900s' asks for %d bones", name, bones);
      return nullptr;
    }
    // The shader limit applies only while shaders are active.
    if (shaders_active && bones > shader_max_bones) {
      console_printf("Model '%.900s' has %d bones; the shaders take at most %d", name, bones, shader_max_bones);
      return nullptr;
    }
  } else if (version != 1) {
    console_printf("Model '%.900s' has unknown version %d", name, version);
    return nullptr;
  }
  model* first = model_read_submesh(s, name, bones);
  if (!first) {
    // When model_read_submesh kept no reason, the reason is built here: either the file ends or
    // the text does not read as a header.
    if (!break_reason[0]) {
      stream_scanf(s, " ");
      const int line = text_line_of(name, text_stream_offset(s));
      if (stream_peekc(s) < 0)
        std::snprintf(break_reason, sizeof break_reason, "line %d: the file ends before its first sub-mesh", line);
      else
        std::snprintf(break_reason, sizeof break_reason, "line %d: its first sub-mesh's header does not read", line);
    }
    console_printf("Can't read model '%.600s'%s", name, break_words());
    return nullptr;
  }
  model* last = first;
  int count = 1;
  // A null ends the chain whether the file ended cleanly or a sub-mesh broke; submesh_broke and
  // the leftover text tell the two apart below.
  for (model* sub; (sub = model_read_submesh(s, name, bones)) != nullptr; ++count) {
    last->next = sub;
    last = sub;
    // The first sub-mesh's flag becomes true when any sub-mesh in the chain is reflective.
    first->reflective |= sub->reflective;
  }
  // Anything but blank space left means a sub-mesh broke off: say so
  // rather than lose it quietly.
  while (stream_peekc(s) == ' ' || stream_peekc(s) == '\n' || stream_peekc(s) == '\r' || stream_peekc(s) == '\t')
    stream_getc(s);
  // The model is still returned with the sub-meshes read so far; only a warning is logged.
  if (submesh_broke || stream_peekc(s) >= 0) {
    if (!break_reason[0])
      std::snprintf(break_reason, sizeof break_reason, "line %d: '%s' stands where a sub-mesh's header belongs",
                    text_line_of(name, text_stream_offset(s)), text_standing(s).text);
    console_printf("Warning: model '%.600s' breaks off after %d sub-meshes%s", name, count, break_words());
  }
  return first;
}

model* model_read(const char* name) {
  stream* s = stream_open(name, "rb");
  if (!s) return nullptr;
  dropped_triangles = 0;
  submesh_broke = 0;
  break_reason[0] = 0;
  int version = 0;
  model* m;
  // A leading "JM" and a number select the versioned form; anything else is read as headerless.
  if (stream_scanf(s, "JM%d", &version) == 1)
    m = read_versioned(s, name, version);
  else
    m = read_headerless(s, name);
  // The stream is verified after parsing, and a damaged file throws away even a model that parsed.
  const int intact = stream_verify(s);
  stream_close(s);
  if (!m) return nullptr;
  if (!intact) {
    console_printf("Can't read model '%.900s': the file is damaged", name);
    model_free_submeshes(m);
    return nullptr;
  }
  model_gradient_bounds(m);
  // The count covers triangles dropped for out-of-range corners as well as degenerate ones.
  if (dropped_triangles) console_printf("%d degenerate triangles deleted in %.100s", dropped_triangles, name);
  // Lists are built only after the chain passed verification and got its bounds.
  if (model_compile_lists) model_build_lists(m);
  return m;
}

void model_gradient_bounds(model* m) {
  for (model* sub = m; sub; sub = sub->next) {
    float ub = 0.0f, vb = 0.0f;
    for (int t = 0; t < sub->triangle_count; ++t) {
      const int* c = sub->triangles + 3 * t;
      for (int e = 0; e < 3; ++e) {
        const int a = c[e], b = c[(e + 1) % 3];
        const float* pa = sub->positions + 3 * a;
        const float* pb = sub->positions + 3 * b;
        const float dx = pb[0] - pa[0], dy = pb[1] - pa[1], dz = pb[2] - pa[2];
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Edges shorter than 0.0625, and NaN lengths, are skipped. An edge of length 2 whose u
        // goes from 0.1 to 0.5 gives 0.2.
        if (!(length >= 0.0625f)) continue;
        const float du = std::fabs(sub->texcoords[2 * b] - sub->texcoords[2 * a]) / length;
        const float dv = std::fabs(sub->texcoords[2 * b + 1] - sub->texcoords[2 * a + 1]) / length;
        if (du > ub) ub = du;
        if (dv > vb) vb = dv;
      }
    }
    sub->u_gradient_bound = ub;
    sub->v_gradient_bound = vb;
  }
  // Each sub-mesh covers those after it; the first covers the chain.
  for (model* sub = m; sub; sub = sub->next)
    for (model* later = sub->next; later; later = later->next) {
      // Bounds of 0.2, 0.5 and 0.1 down the chain become 0.5, 0.5 and 0.1.
      if (later->u_gradient_bound > sub->u_gradient_bound) sub->u_gradient_bound = later->u_gradient_bound;
      if (later->v_gradient_bound > sub->v_gradient_bound) sub->v_gradient_bound = later->v_gradient_bound;
    }
}

void model_gradient_counts(const model* m, float distance, float* u_count, float* v_count) {
  *u_count = distance / 8192.0f > m->u_gradient_bound ? 8192.0f : distance / m->u_gradient_bound;
  *v_count = distance / 8192.0f > m->v_gradient_bound ? 8192.0f : distance / m->v_gradient_bound;
}

const char* model_name(const model* m) { return m->name; }

void model_free_submeshes(model* m) {
  while (m) {
    model* next = m->next;
    // Each sub-mesh's list is released before its block is freed, and next is saved first because
    // the block holds it.
    model_release_list(m);
    check_free(m);
    m = next;
  }
}

void model_free(model* m) {
  if (!m) return;
  // Each level on the lod_next chain carries its own sub-mesh chain; those are freed before the
  // main chain, whose first block holds lod_next.
  for (model* v = m->lod_next; v;) {
    model* next = v->lod_next;
    model_free_submeshes(v);
    v = next;
  }
  model_free_submeshes(m);
}
