// The peer codecs the benchmark measures against, compiled once here with the
// benchmark's own optimisation flags.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_ONLY_BMP
#include <stb_image.h>
#include <stb_image_write.h>
