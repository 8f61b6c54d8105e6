// png-probe FILE [X,Y ...]: prints "WIDTH HEIGHT", then "R G B A" for each pixel asked for.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  // The usage on standard output and status 0 when asked for, on standard error and status 2 after a wrong call.
  const bool help = argc == 2 && std::strcmp(argv[1], "--help") == 0;
  if (help || argc < 2 || argv[1][0] == '-') {
    std::fprintf(help ? stdout : stderr, "usage: png-probe FILE [X,Y ...]\n");
    return help ? 0 : 2;
  }
  int w = 0, h = 0, n = 0;
  unsigned char* pixels = stbi_load(argv[1], &w, &h, &n, 4);
  if (!pixels) {
    std::fprintf(stderr, "png-probe: cannot read %s: %s\n", argv[1], stbi_failure_reason());
    return 1;
  }
  std::printf("%d %d\n", w, h);
  for (int i = 2; i < argc; ++i) {
    int x = -1, y = -1;
    if (std::sscanf(argv[i], "%d,%d", &x, &y) != 2 || x < 0 || y < 0 || x >= w || y >= h) {
      std::fprintf(stderr, "png-probe: bad pixel %s\n", argv[i]);
      stbi_image_free(pixels);
      return 2;
    }
    const unsigned char* p = pixels + (static_cast<size_t>(y) * w + x) * 4;
    std::printf("%d %d %d %d\n", p[0], p[1], p[2], p[3]);
  }
  stbi_image_free(pixels);
  return 0;
}
