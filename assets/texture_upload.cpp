// Uploading mip chains to OpenGL: wrap modes, filters, compression and the
// border colour.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>

#include "assets/gl_ext.h"
#include "assets/image.h"
#include "assets/texture.h"
#include "core/memory.h"
#include "core/message_ring.h"

// Uploads a mip chain stored level after level in one buffer, each level half the size of the one
// before down to 1x1, and returns the GL texture name or 0; every uploaded level's size is added
// to texture_bytes.
unsigned texture_upload_mips(const uint8_t* pixels, int width, int height, int channels, int flags) {
  // Compression is requested only when the flag is set and the GL major version is above 1.
  const int compressed = (flags & texture_flag_compress) && gl_caps.major > 1;
  const GLenum format = channels == 4 ? GL_RGBA : GL_RGB;
  GLenum internal = format;
  if (compressed) internal = channels == 4 ? GL_COMPRESSED_RGBA_ARB : GL_COMPRESSED_RGB_ARB;

  GLuint id = 0;
  glGenTextures(1, &id);
  // No name without a GL context (a headless race): nothing is stored, and
  // nothing counts as texture memory.
  if (!id) return 0;
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (flags & texture_flag_repeat_s) ? GL_REPEAT : GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (flags & texture_flag_repeat_t) ? GL_REPEAT : GL_CLAMP);
  // Pending errors are drained so that the check after the edge-clamp calls sees only their
  // errors; the GL_CLAMP set just above stays in place if edge clamping is refused.
  while (glGetError() != GL_NO_ERROR) {
  }
  if (!(flags & texture_flag_repeat_s))
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  if (!(flags & texture_flag_repeat_t))
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Old drivers without edge clamping get point sampling, which does not
  // blend in the border.
  const int no_edge_clamp = glGetError() != GL_NO_ERROR;
  const int base_only = flags & texture_flag_base_only;
  GLint min_filter;
  if (no_edge_clamp)
    min_filter = base_only ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  else
    min_filter = base_only ? GL_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

  float border[4] = {0, 0, 0, 0};
  // Only 3-channel images get a border colour taken from their pixels; RGBA keeps transparent
  // black.
  if (channels == 3) texture_border_colour(pixels, width, height, border);
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);

  // Rows are tightly packed, so a 3-pixel RGB row is 9 bytes with no padding to 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const uint8_t* level = pixels;
  int w = width, h = height;
  for (int i = 0;; i++) {
    glTexImage2D(GL_TEXTURE_2D, i, (GLint)internal, w, h, 0, format, GL_UNSIGNED_BYTE, level);
    // A driver may store a generic compressed format uncompressed, and
    // then has no compressed size to report.
    GLint stored_compressed = 0;
    if (compressed) glGetTexLevelParameteriv(GL_TEXTURE_2D, i, GL_TEXTURE_COMPRESSED_ARB, &stored_compressed);
    if (stored_compressed) {
      GLint size = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, i, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &size);
      texture_bytes += (unsigned)size;
    } else {
      // Uncompressed levels count width times height times channels, so 64x32 RGB adds 6144 bytes.
      texture_bytes += (unsigned)(w * h * channels);
    }
    // Stops after the base level when only the base is wanted, or once the 1x1 level is stored.
    if (base_only || (w == 1 && h == 1)) break;
    // This step must match the buffer's layout: the next level starts right after this level's
    // bytes.
    level += (size_t)w * h * channels;
    // Each side halves on its own and stops at 1, so 8x2 goes 4x1, 2x1, 1x1.
    w = w / 2 > 0 ? w / 2 : 1;
    h = h / 2 > 0 ? h / 2 : 1;
  }
  // Unbinding keeps later texture calls from changing this texture.
  glBindTexture(GL_TEXTURE_2D, 0);
  return id;
}

unsigned texture_upload(const uint8_t* pixels, int width, int height, int channels) {
  return texture_upload_mips(pixels, width, height, channels, 0);
}

unsigned texture_upload_nomip(const uint8_t* pixels, int width, int height, int channels) {
  return texture_upload_mips(pixels, width, height, channels, texture_flag_base_only);
}

// Fitting fills fit.buffer, the upload reads fit.level, and the buffer is freed afterwards; a
// failed fit returns 0 with nothing uploaded.
unsigned image_fit_pow2(const uint8_t* pixels, int width, int height, int channels, int reduction,
                        int flags, const char* name) {
  texture_fit fit;
  if (!texture_fit_chain(pixels, width, height, channels, reduction, &fit)) {
    console_printf("No memory to fit texture '%.900s'", name ? name : "");
    return 0;
  }
  // The reduction is only reported when levels were dropped and a name was given.
  if (fit.auto_dropped > 0 && name)
    console_printf("%.64s reduced to %dx%d (originally %dx%d)", name, fit.width, fit.height,
                   fit.entry_width, fit.entry_height);
  const unsigned id = texture_upload_mips(fit.level, fit.width, fit.height, channels, flags);
  check_free(fit.buffer);
  return id;
}

unsigned texture_make_tinted(const char* digits, int width, int height,
                             const uint8_t colour_full[3], const uint8_t colour_zero[3]) {
  // Non-positive sizes return 0 before any allocation.
  if (width < 1 || height < 1) return 0;
  // The buffer holds the whole 4-channel chain, because the smaller levels are built after the
  // base level.
  uint8_t* pixels = static_cast<uint8_t*>(check_malloc(image_chain_size(width, height, 4)));
  if (!pixels) {
    console_printf("No memory for a %dx%d number plate", width, height);
    return 0;
  }
  texture_tint_mask(pixels, width, height, digits, colour_full, colour_zero);
  // The order matters: the mask goes into the base level first, the mips are built from it, and
  // then the chain borders are cleared before the upload.
  image_build_mips(pixels, width, height, 4, 0);
  texture_clear_chain_borders(pixels, width, height);
  const unsigned id = texture_upload_mips(pixels, width, height, 4, 0);
  check_free(pixels);
  return id;
}
