// chargen_preview: draws a contact sheet of a character file (outfit steps, then each clip in four poses, front
// and side) into a PNG, for looking at the models without the game.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "tools/chargen/tests/preview.h"
#include "tools/levelgen/textures.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: chargen_preview MODEL.glb OUT.png [TILE_SIZE [ROWS]]\n");
    return 2;
  }
  tinygltf::Model model;
  std::string error;
  if (!chargen_preview::load(argv[1], model, error)) {
    std::fprintf(stderr, "chargen_preview: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  // Tiles default to 128 pixels square.
  const int tile = argc > 3 ? std::stoi(argv[3]) : 128;
  const int cols = 8;
  // One row of outfit steps plus one row per clip, capped by the optional ROWS argument.
  int rows = std::min(argc > 4 ? std::stoi(argv[4]) : 99, 1 + int(model.animations.size()));
  chargen_preview::Picture sheet;
  sheet.width = cols * tile, sheet.height = rows * tile;
  sheet.rgba.assign(size_t(sheet.width) * sheet.height * 4, 255);
  const float side = std::numbers::pi_v<float> / 2;
  // A sixth argument gives a single row of head close-ups. It draws eight views an eighth of a
  // turn apart, at zoom 4 about that height. Setting rows to 0 then skips every other row.
  if (argc > 5) {
    // Close-ups of the head from four sides.
    const float y = std::stof(argv[5]);
    sheet.height = tile;
    sheet.rgba.assign(size_t(sheet.width) * sheet.height * 4, 255);
    for (int k = 0; k < 8; ++k)
      chargen_preview::paste(sheet, chargen_preview::render(model, {"", 0, 0, side * float(k) / 2, tile, 4.0f, y}),
                             k * tile, 0);
    rows = 0;
  }
  // Row 0 holds the four outfit modes, each front then side.
  for (int mode = 0; mode < 4 && rows > 0; ++mode)
    for (int v = 0; v < 2; ++v)
      chargen_preview::paste(sheet, chargen_preview::render(model, {"", 0, mode, v ? side : 0.0f, tile}),
                             (mode * 2 + v) * tile, 0);
  // Clip a fills row a+1, so only rows-1 clips are drawn.
  for (size_t a = 0; a + 1 < size_t(rows); ++a) {
    const auto& anim = model.animations[a];
    const auto& input = model.accessors[anim.samplers[0].input];
    // The duration is the largest time of the first sampler's input. The poses are taken at 0, ¼,
    // ½ and ¾ of it.
    const float duration = float(input.maxValues[0]);
    for (int k = 0; k < 4; ++k)
      for (int v = 0; v < 2; ++v)
        chargen_preview::paste(
            sheet, chargen_preview::render(model, {anim.name, duration * float(k) / 4.0f, 0, v ? side : 0.0f, tile}),
            (k * 2 + v) * tile, int(a + 1) * tile);
  }
  // The sheet is encoded as PNG in memory and then written in one go.
  levelgen::Image out{sheet.width, sheet.height, sheet.rgba};
  const auto bytes = levelgen::encode_png(out);
  FILE* f = std::fopen(argv[2], "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    std::fprintf(stderr, "chargen_preview: cannot write %s\n", argv[2]);
    return 1;
  }
  std::fclose(f);
  return 0;
}
