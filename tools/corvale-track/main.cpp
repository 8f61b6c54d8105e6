// corvale-track: "check FILE" reports the first parse error, "render FILE OUT.wav" renders a track as the game does.
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvale/corvale.h"
#include "platform/files/regular_file.h"

namespace {

constexpr const char* USAGE =
    "usage: corvale-track check FILE\n"
    "       corvale-track render FILE OUT.wav\n"
    "check prints FILE:LINE: message for the first error (exit 1) or nothing (exit 0);\n"
    "render resolves the imports next to FILE, renders every audible layer and writes a 44.1 kHz stereo WAV.\n";

// The game's guarded read: a regular file of at most the track size, so a FIFO or device under the name fails at
// once and a huge file is refused unread.
std::optional<std::vector<uint8_t>> read_disk(std::string_view path) {
  auto read = platform::read_regular_file(std::string(path), corvale::MAX_TRACK_FILE_BYTES);
  if (auto* bytes = std::get_if<std::vector<uint8_t>>(&read)) return std::move(*bytes);
  return std::nullopt;
}

int check(const std::string& file) {
  const std::optional<std::vector<uint8_t>> bytes = read_disk(file);
  if (!bytes) {
    std::fprintf(stderr, "corvale-track: cannot read %s\n", file.c_str());
    return 2;
  }
  if (const std::optional<size_t> bad = corvale::first_invalid_utf8(*bytes)) {
    const auto line = 1 + std::count(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(*bad), '\n');
    std::printf("%s:%ld: not UTF-8 text\n", file.c_str(), static_cast<long>(line));
    return 1;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  corvale::Result<corvale::Track, corvale::ParseError> parsed = corvale::parse_track(text);
  if (!parsed) {
    std::printf("%s:%u: %s\n", file.c_str(), parsed.error().line, parsed.error().message.c_str());
    return 1;
  }
  return 0;
}

bool write_wav(const std::string& path, const std::vector<float>& samples) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(corvale::SAMPLE_RATE);
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!out) {
    std::fprintf(stderr, "corvale-track: cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
    return false;
  }
  const sf_count_t frames = static_cast<sf_count_t>(samples.size() / 2);
  const bool ok = sf_writef_float(out, samples.data(), frames) == frames;
  if (!ok) std::fprintf(stderr, "corvale-track: cannot write %s: %s\n", path.c_str(), sf_strerror(out));
  sf_close(out);
  return ok;
}

int render(const std::string& file, const std::string& out_path) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> import_problems;
  corvale::Result<corvale::Track, std::string> track = corvale::load_track(file, read_disk, &import_problems);
  if (!track) {
    std::fprintf(stderr, "corvale-track: %s\n", track.error().c_str());
    return 1;
  }
  // The game ignores failed imports; an author wants to hear about them.
  for (const std::string& problem : import_problems)
    std::fprintf(stderr, "corvale-track: import %s\n", problem.c_str());
  // Each layer's own processor time, so an author can see which layer makes a track slow to start. The track is
  // made as the game makes it: window by window into the mix, without a buffer per layer.
  corvale::MixReport report;
  corvale::Result<corvale::RenderedTrack, corvale::RenderError> rendered =
      corvale::render_track_mixed(track.value(), corvale::path_folder(file), &report);
  if (!rendered) {
    std::fprintf(stderr, "corvale-track: %s: %s\n", file.c_str(), corvale::describe(rendered.error()).c_str());
    return 1;
  }
  const std::vector<size_t> layer_order = corvale::audible_layers(track.value());
  const size_t layer_count = layer_order.size();
  const bool repeats = rendered.value().repeats;
  const std::vector<float> mix = std::move(*rendered.value().mix);
  const float peak = report.peak;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!write_wav(out_path, mix)) return 1;
  std::printf("%s: %zu layers, %.2f s of audio%s, peak %.3f before soft clip, rendered in %.1f ms\n", file.c_str(),
              layer_count, static_cast<double>(mix.size()) / 2 / corvale::SAMPLE_RATE, repeats ? " (loops)" : "", peak,
              ms);
  for (size_t k = 0; k < layer_count; ++k) {
    std::printf("  layer %s: %.1f ms of processor time\n", track.value().layers[layer_order[k]].name.c_str(),
                report.layer_cpu_ms[k]);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "check" && argc == 3) return check(argv[2]);
  if (command == "render" && argc == 4) return render(argv[2], argv[3]);
  // The usage on standard output and status 0 when asked for, on standard error and status 2 after a wrong call.
  const bool help = command == "--help" && argc == 2;
  std::fputs(USAGE, help ? stdout : stderr);
  return help ? 0 : 2;
}
