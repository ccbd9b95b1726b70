// draw_terrain: the fans of the refined mesh through the driver, textured
// with the ground compositor's textures.
#include <GL/gl.h>

#include <climits>

#include "assets/gl_ext.h"
#include "assets/model_settings.h"
#include "assets/shader.h"
#include "terrain/height_field.h"
#include "terrain/terrain_mesh.h"

namespace {

// Shared by every draw_fan call through the sink's context, it records the texture and level bound
// for the last fan so that runs of fans with the same ones skip rebinding.
struct draw_state {
  height_field* field;
  int bound_level;
  uint32_t bound_texture;
};

// Levels below lod_texture_levels read the per-slot LOD table. Other levels read block_textures
// row-major: with 4 blocks a row, slot row 1, column 2 gives index 6. It returns 0 when that set
// has no block textures.
uint32_t fan_texture(const height_field* field, const terrain_fan* fan, int set) {
  if (fan->texture_level < lod_texture_levels)
    return field->lod_textures[set][fan->texture_level][fan->slot_row][fan->slot_column];
  if (!field->block_textures[set]) return 0;
  return field->block_textures[set][fan->slot_column + terrain_block_count(field) * fan->slot_row];
}

// Binds the fan's textures unless they are the ones bound for the last fan.
void bind_region_textures(draw_state* s, const terrain_fan* fan) {
  const uint32_t id = fan_texture(s->field, fan, 0);
  // Only set 0's id and the level are compared, so sets 1 and 2 are rebound only when one of these
  // two changes.
  if (id == s->bound_texture && fan->texture_level == s->bound_level) return;
  s->bound_texture = id;
  s->bound_level = fan->texture_level;
  if (s->field->normal_mapped && gl_entry.glActiveTextureARB) {
    // Sets 2 and 1 go to units 2 and 1. Unit 0 is made active again so the final bind puts set 0
    // on unit 0.
    for (int unit = 2; unit >= 1; unit--) {
      gl_entry.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
      glBindTexture(GL_TEXTURE_2D, fan_texture(s->field, fan, unit));
    }
    gl_entry.glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  glBindTexture(GL_TEXTURE_2D, id);
}

void draw_fan(void* context, const terrain_fan* fan) {
  draw_state* s = (draw_state*)context;
  bind_region_textures(s, fan);
  // Immediate mode sends each vertex itself; the array path relies on the client states that
  // draw_terrain enables.
  if (no_vertex_arrays) {
    glBegin(GL_TRIANGLE_FAN);
    for (int k = 0; k < fan->count; k++) {
      glTexCoord2fv(fan->texcoord[k]);
      glVertex3fv(fan->position[k]);
    }
    glEnd();
    return;
  }
  glVertexPointer(3, GL_FLOAT, 0, fan->position);
  glTexCoordPointer(2, GL_FLOAT, 0, fan->texcoord);
  glDrawArrays(GL_TRIANGLE_FAN, 0, fan->count);
}

}  // namespace

void draw_terrain(height_field* field) {
  // Without heights or LOD node bits nothing is drawn and generation is not advanced.
  if (!field->heights || !field->lod_node_bits) return;
  terrain_refine(field);
  draw_state state = {field, -1, 0};
  const terrain_fan_sink sink = {&state, draw_fan};
  const int shaded = field->normal_mapped && shaders_active;
  if (shaded) shader_use(shader_terrain);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // White under GL_MODULATE leaves the texture colours unchanged.
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  if (!no_vertex_arrays) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  terrain_emit_fans(field, &sink);
  if (!no_vertex_arrays) {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
  }
  // Unbinds units 2, 1 and 0 so later drawing samples no terrain texture.
  if (field->normal_mapped && gl_entry.glActiveTextureARB) {
    for (int unit = 2; unit >= 1; unit--) {
      gl_entry.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    gl_entry.glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  if (shaded) shader_use(shader_fixed);
  // Wraps from INT_MAX to 1, never reaching 0 or negatives.
  field->generation = field->generation == INT_MAX ? 1 : field->generation + 1;
}
