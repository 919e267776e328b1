// The image decoder and the font rasteriser, compiled once for the whole program. Both allocate
// through the program's allocator, so their results go back through mem_free like every block.
#include "foundation/memory.h"

#define STBI_MALLOC(size) mem_alloc(size)
#define STBI_REALLOC(block, size) mem_realloc((block), (size))
#define STBI_FREE(block) mem_free(block)
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#define STBTT_malloc(size, user) ((void)(user), mem_alloc(size))
#define STBTT_free(block, user) ((void)(user), mem_free(block))
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
