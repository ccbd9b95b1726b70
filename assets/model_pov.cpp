// The POV-Ray "mesh2" export of a model.
#include "assets/model.h"

// Writes a titled block: the count, then one "<...>" per entry with a comma after every entry but
// the last. A size of 3 prints three components and any other size prints two. The first failed
// write stops the loop and returns 0.
static int write_vectors(stream* s, const char* title, const float* v, int count, int size) {
  int ok = stream_printf(s, "\t%s {\n\t\t%d\n", title, count) >= 0;
  for (int i = 0; i < count && ok; ++i) {
    const char* comma = i + 1 < count ? "," : "";
    const float* x = v + size * i;
    if (size == 3)
      ok = stream_printf(s, "\t\t<%f,%f,%f>%s\n", x[0], x[1], x[2], comma) >= 0;
    else
      ok = stream_printf(s, "\t\t<%f,%f>%s\n", x[0], x[1], comma) >= 0;
  }
  return ok && stream_printf(s, "\t}\n") >= 0;
}

// One mesh2 block per sub-mesh. It reads the first vertex_count entries of each array, which with
// bones is the current skinned half. Any failed write returns 0 and leaves the partial text in the
// stream.
static int export_block(const model* sub, stream* s) {
  if (stream_printf(s, "mesh2 {\n") < 0) return 0;
  if (!write_vectors(s, "vertex_vectors", sub->positions, sub->vertex_count, 3)) return 0;
  if (!write_vectors(s, "normal_vectors", sub->normals, sub->vertex_count, 3)) return 0;
  if (!write_vectors(s, "uv_vectors", sub->texcoords, sub->vertex_count, 2)) return 0;
  if (stream_printf(s, "\tface_indices {\n\t\t%d\n", sub->triangle_count) < 0) return 0;
  for (int t = 0; t < sub->triangle_count; ++t) {
    const int* c = sub->triangles + 3 * t;
    if (stream_printf(s, "\t\t<%d,%d,%d>%s\n", c[0], c[1], c[2], t + 1 < sub->triangle_count ? "," : "") < 0)
      return 0;
  }
  return stream_printf(s, "\t}\n}\n") >= 0;
}

int model_export_pov(const model* m, stream* s) {
  // A lone sub-mesh becomes a bare mesh2; a chain is wrapped in a union so its blocks form one
  // object.
  if (!m->next) return export_block(m, s);
  if (stream_printf(s, "union {\n") < 0) return 0;
  for (const model* sub = m; sub; sub = sub->next)
    if (!export_block(sub, s)) return 0;
  return stream_printf(s, "}\n") >= 0;
}
