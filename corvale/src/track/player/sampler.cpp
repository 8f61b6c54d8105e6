// Sample file decoding through libsndfile.
#include "corvale/src/track/player/sampler.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <variant>

#include "corvale/src/track/player/synth.h"
#include "platform/files/regular_file.h"

namespace corvale {

namespace {

// libsndfile reads the file's bytes from memory through these callbacks, so it never opens anything itself.
struct MemoryFile {
  const std::vector<uint8_t>& bytes;
  sf_count_t position = 0;
};

sf_count_t memory_length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

sf_count_t memory_seek(sf_count_t offset, int whence, void* user) {
  MemoryFile& m = *static_cast<MemoryFile*>(user);
  const sf_count_t size = static_cast<sf_count_t>(m.bytes.size());
  sf_count_t base = 0;
  if (whence == SEEK_CUR) base = m.position;
  if (whence == SEEK_END) base = size;
  if (offset < -base || offset > size - base) return -1;
  m.position = base + offset;
  return m.position;
}

sf_count_t memory_read(void* out, sf_count_t count, void* user) {
  MemoryFile& m = *static_cast<MemoryFile*>(user);
  const sf_count_t left = static_cast<sf_count_t>(m.bytes.size()) - m.position;
  const sf_count_t n = std::max<sf_count_t>(0, std::min(count, left));
  if (n > 0) std::memcpy(out, m.bytes.data() + m.position, static_cast<size_t>(n));
  m.position += n;
  return n;
}

sf_count_t memory_write(const void*, sf_count_t, void*) { return 0; }

sf_count_t memory_tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

}  // namespace

namespace {

// What a decode holds, charged to the track's budget before it is held; the first refusal is kept.
struct SampleCharge {
  RenderBudget* budget = current_render_budget();
  std::optional<RenderError> refused;

  bool take(uint64_t bytes) {
    if (!refused && budget) refused = budget->charge_sample_bytes(bytes);
    return !refused;
  }
};

Result<std::shared_ptr<const std::vector<float>>, std::string> decode(const std::string& path, SampleCharge& charge) {
  // The file's bytes are charged at the size the name has now; the guarded read caps them at that size or its own.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<uint64_t>(st.st_size) <= MAX_SAMPLE_FILE_BYTES && !charge.take(static_cast<uint64_t>(st.st_size))) {
    return std::string();
  }
  auto read = platform::read_regular_file(path, MAX_SAMPLE_FILE_BYTES);
  if (auto* failure = std::get_if<platform::FileReadFailure>(&read)) return failure->reason;
  MemoryFile memory{std::get<std::vector<uint8_t>>(read)};
  SF_VIRTUAL_IO io{memory_length, memory_seek, memory_read, memory_write, memory_tell};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
  if (!file) return std::string(sf_strerror(nullptr));
  const int channels = std::max(info.channels, 1);
  std::vector<float> mono;
  std::vector<float> block(4096 * static_cast<size_t>(channels));
  while (true) {
    const sf_count_t frames = sf_readf_float(file, block.data(), 4096);
    if (frames <= 0) break;
    if (!charge.take(static_cast<uint64_t>(frames) * sizeof(float))) break;
    for (sf_count_t f = 0; f < frames; ++f) {
      float sum = 0;
      for (int c = 0; c < channels; ++c) sum += block[static_cast<size_t>(f) * channels + c];
      mono.push_back(sum / static_cast<float>(channels));
    }
    // Nothing of a sample beyond a layer's longest length could ever be heard.
    if (mono.size() > MAX_LAYER_FRAMES) break;
  }
  const int error = sf_error(file);
  const std::string reason = error ? sf_strerror(file) : "";
  sf_close(file);
  if (charge.refused) return std::string();
  if (error) return reason;
  if (info.samplerate <= 0 || info.samplerate == static_cast<int>(SAMPLE_RATE) || mono.empty()) {
    return std::make_shared<const std::vector<float>>(std::move(mono));
  }
  const double step = static_cast<double>(info.samplerate) / SAMPLE_RATE;
  // A low rate in the header stretches every source frame over many output frames (44 Hz: a thousand): the
  // converted length is held to the same ten minutes, and charged before it is allocated.
  const size_t out_count = std::min<size_t>(saturating_cast<size_t>(static_cast<double>(mono.size()) / step),
                                            static_cast<size_t>(MAX_LAYER_FRAMES));
  std::vector<float> out;
  if (!charge.take(static_cast<uint64_t>(std::max<size_t>(out_count, 1)) * sizeof(float))) return std::string();
  out.resize(std::max<size_t>(out_count, 1));
  for (size_t i = 0; i < out.size(); ++i) {
    const double pos = static_cast<double>(i) * step;
    const size_t j = std::min(saturating_cast<size_t>(pos), mono.size() - 1);
    const float a = mono[j];
    const float b = j + 1 < mono.size() ? mono[j + 1] : a;
    out[i] = a + (b - a) * static_cast<float>(pos - static_cast<double>(j));
  }
  return std::make_shared<const std::vector<float>>(std::move(out));
}

}  // namespace

Result<std::shared_ptr<const std::vector<float>>, std::string> decode_sample_file(const std::string& path) {
  SampleCharge charge;
  Result<std::shared_ptr<const std::vector<float>>, std::string> decoded = decode(path, charge);
  if (charge.refused) return describe(*charge.refused);
  return decoded;
}

Result<std::shared_ptr<const std::vector<float>>, RenderError> load_sample_file(const std::string& path) {
  SampleCharge charge;
  Result<std::shared_ptr<const std::vector<float>>, std::string> decoded = decode(path, charge);
  if (charge.refused) return *charge.refused;
  if (!decoded) return RenderError{RenderErrorKind::SampleUnreadable, path, decoded.error()};
  return decoded.value();
}

}  // namespace corvale
