// Whole-track rendering: tempo map, audible layers on joined worker threads, mixing and soft clipping.
#include "corvale/src/track/player/track_render.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <exception>
#include <system_error>
#include <thread>

#include <time.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "corvale/src/track/player/lanes.h"

namespace corvale {
namespace {

// soft_clip on every sample; the samples within ±0.8 (and NaN), which it leaves alone, are found sixteen at a time,
// four to a vector.
void clip_window(float* out, size_t count) {
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    Int4 loud = {0, 0, 0, 0};
    for (size_t j = 0; j < 16; j += 4) {
      Int4 bits;
      std::memcpy(&bits, out + i + j, sizeof bits);
      loud |= std::bit_cast<Float4>(bits & 0x7fffffff) > 0.8f;  // |x| > 0.8, false for NaN
    }
    if (!(loud[0] | loud[1] | loud[2] | loud[3])) continue;
    for (size_t j = i; j < i + 16; ++j) out[j] = std::fabs(out[j]) > 0.8f ? soft_clip(out[j]) : out[j];
  }
  for (; i < count; ++i) out[i] = std::fabs(out[i]) > 0.8f ? soft_clip(out[i]) : out[i];
}

// The mix is tens of megabytes touched for the first time; on Linux, huge pages make that first touch hundreds of
// times fewer page faults. Only a hint: the contents are not affected.
void advise_huge_pages(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t huge = uintptr_t{2} << 20;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + huge - 1) & ~(huge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(huge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data, (void)bytes;
#endif
}

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

float latest_end(float current, float end) { return std::isnan(end) ? current : std::fmax(current, end); }

// Refuses, before any worker starts, a track whose audible layers would pass the bound on their frames together,
// counting what each layer's synthesized voices reach: the refusal names the layer at which the sum passes, in
// layer order, whatever order the workers would have run in. `longest` receives the longest reach.
std::optional<RenderError> check_layer_lengths(const Track& track, const std::vector<size_t>& audible,
                                               const TempoMap& tempo, uint64_t& longest) {
  uint64_t total = 0;
  longest = 0;
  for (const size_t index : audible) {
    const Layer& layer = track.layers[index];
    const uint64_t reach = layer_reach_frames(layer, track, tempo);
    longest = std::max(longest, reach);
    total = saturating_add(total, reach);
    if (total > MAX_TRACK_FRAMES) {
      return RenderError{RenderErrorKind::TrackTooLarge, layer.name, "its layers would last over 30 minutes together"};
    }
  }
  return std::nullopt;
}

// Runs work(k) for k < count, each on its own thread, and joins them all. A work that throws gives WorkerFailed
// with the name of layer `names[k]`; returns the first error in k order, or the failure to start a thread (then
// `on_start_failure` runs before the started ones are joined). `meanwhile` runs on the calling thread while the
// workers run; it must not throw.
template <class Work, class OnStartFailure, class Meanwhile = void (*)()>
std::optional<RenderError> run_workers(const Track& track, const std::vector<size_t>& audible, Work work,
                                       OnStartFailure on_start_failure, Meanwhile meanwhile = [] {}) {
  const size_t count = audible.size();
  std::vector<std::optional<RenderError>> errors(count);
  std::vector<std::thread> workers;
  std::optional<RenderError> start_failure;
  try {
    workers.reserve(count);
    for (size_t k = 0; k < count; ++k) {
      workers.emplace_back([&, k] {
        // Nothing may leave a worker: an escaping exception would end the whole game.
        const std::string& name = track.layers[audible[k]].name;
        try {
          errors[k] = work(k);
        } catch (const std::exception& e) {
          errors[k] = RenderError{RenderErrorKind::WorkerFailed, name, e.what()};
        } catch (...) {
          errors[k] = RenderError{RenderErrorKind::WorkerFailed, name, "unknown failure"};
        }
      });
    }
  } catch (const std::exception& e) {
    start_failure = RenderError{RenderErrorKind::WorkerFailed, "", std::string("cannot start worker: ") + e.what()};
    on_start_failure();
  }
  if (!start_failure) meanwhile();
  for (std::thread& w : workers) w.join();
  if (start_failure) return start_failure;
  for (const std::optional<RenderError>& e : errors) {
    if (e) return e;
  }
  return std::nullopt;
}

// The workers of the window phase, as lists of audible layers (indices into the audible list, in layer order). A
// layer without a lowpass or highpass has a worker of its own. Runs of neighbouring layers with one share workers,
// two at most each and as evenly as may be: one thread then runs their filters side by side, each
// recurrence waiting on its own last output while the others go on, instead of one thread per filter waiting on
// every output in turn. Only neighbours share, so a worker waits for no layer but the one before its first: no
// two workers wait on each other window after window.
std::vector<std::vector<size_t>> layer_groups(const std::vector<bool>& filtered) {
  // Two filters keep a thread busy enough; larger groups save little more and leave fewer workers to share out.
  constexpr size_t kMostPerWorker = 2;
  std::vector<std::vector<size_t>> groups;
  for (size_t k = 0; k < filtered.size();) {
    if (!filtered[k]) {
      groups.push_back({k++});
      continue;
    }
    size_t end = k;
    while (end < filtered.size() && filtered[end]) ++end;
    const size_t run = end - k;
    const size_t shared = (run + kMostPerWorker - 1) / kMostPerWorker;
    for (size_t g = 0; g < shared; ++g) {
      const size_t size = run / shared + (g < run % shared ? 1 : 0);
      std::vector<size_t>& group = groups.emplace_back();
      for (size_t j = 0; j < size; ++j) group.push_back(k++);
    }
  }
  return groups;
}

}  // namespace

TempoMap tempo_map_for(const Track& track) {
  float length = 0.0f;
  if (track.length) {
    length = *track.length;
  } else {
    for (const Layer& layer : track.layers) {
      for (const Note& note : layer.notes) length = latest_end(length, note.start + note_length(note));
      for (const MotifUse& use : layer.motif_uses) {
        float motif_end = 0.0f;
        if (auto it = track.motifs.find(use.motif); it != track.motifs.end()) {
          for (const MotifNote& mn : it->second.notes) motif_end = latest_end(motif_end, mn.start + note_length(mn));
        }
        length = latest_end(length, use.start + motif_end);
      }
    }
  }
  TempoMap map;
  map.tempo = std::fmax(track.tempo, 1.0f);
  map.ratio = std::fmax(track.tempo_ratio, 0.001f);
  map.length = std::fmax(length, 1.1920929e-7f);
  return map;
}

std::vector<size_t> audible_layers(const Track& track) {
  const bool any_solo = std::any_of(track.layers.begin(), track.layers.end(), [](const Layer& l) { return l.solo; });
  std::vector<size_t> indices;
  for (size_t i = 0; i < track.layers.size(); ++i) {
    const Layer& l = track.layers[i];
    if (!l.mute && (!any_solo || l.solo)) indices.push_back(i);
  }
  return indices;
}

namespace {

// What every render of a whole track starts with: its tempo map, whether it repeats, its audible layers, and the
// refusals of a track with too many layers or too long layers together, before any worker starts.
std::optional<RenderError> begin_render(const Track& track, RenderedTrack& rendered, std::vector<size_t>& audible,
                                        uint64_t& longest) {
  rendered.tempo = tempo_map_for(track);
  rendered.repeats =
      std::any_of(track.layers.begin(), track.layers.end(), [](const Layer& l) { return l.loop_length.has_value(); });
  audible = audible_layers(track);
  if (audible.size() > MAX_TRACK_LAYERS) {
    return RenderError{RenderErrorKind::TrackTooLarge, "", "over 64 layers play at once"};
  }
  return check_layer_lengths(track, audible, rendered.tempo, longest);
}

}  // namespace

Result<RenderedTrack, RenderError> render_track_layers(const Track& track,
                                                       const std::optional<std::string>& sample_base,
                                                       const LayerRenderer& renderer) {
  RenderedTrack rendered;
  std::vector<size_t> audible;
  uint64_t longest = 0;
  if (auto err = begin_render(track, rendered, audible, longest)) return *err;
  RenderBudget budget;

  std::vector<std::optional<Result<std::vector<float>, RenderError>>> results(audible.size());
  std::vector<std::thread> workers;
  std::optional<RenderError> start_failure;
  try {
    workers.reserve(audible.size());
    for (size_t k = 0; k < audible.size(); ++k) {
      const Layer& layer = track.layers[audible[k]];
      workers.emplace_back([&, k, &layer = layer] {
        // Nothing may leave a worker: an escaping exception would end the whole game.
        try {
          const RenderBudgetScope scope(budget);
          results[k].emplace(renderer(layer, track, sample_base, rendered.tempo));
        } catch (const std::exception& e) {
          results[k].emplace(RenderError{RenderErrorKind::WorkerFailed, layer.name, e.what()});
        } catch (...) {
          results[k].emplace(RenderError{RenderErrorKind::WorkerFailed, layer.name, "unknown failure"});
        }
      });
    }
  } catch (const std::exception& e) {
    start_failure = RenderError{RenderErrorKind::WorkerFailed, "", std::string("cannot start worker: ") + e.what()};
  }
  for (std::thread& w : workers) w.join();
  if (start_failure) return *start_failure;

  for (size_t k = 0; k < audible.size(); ++k) {
    if (!results[k]) return RenderError{RenderErrorKind::WorkerFailed, track.layers[audible[k]].name, "no result"};
    if (!*results[k]) return results[k]->error();
  }
  for (size_t k = 0; k < audible.size(); ++k) {
    const Layer& layer = track.layers[audible[k]];
    rendered.layers.push_back(
        RenderedLayer{audible[k], std::move(results[k]->value()), layer.volume, layer.loop_length.has_value()});
  }
  return rendered;
}

std::vector<float> mix_layers(const RenderedTrack& rendered) {
  size_t longest = 0;
  for (const RenderedLayer& l : rendered.layers) longest = std::max(longest, l.samples.size());
  std::vector<float> mix(longest, 0.0f);
  for (const RenderedLayer& l : rendered.layers) {
    for (size_t i = 0; i < l.samples.size(); ++i) mix[i] += l.samples[i] * l.volume;
  }
  return mix;
}

std::vector<float> mix_layers(RenderedTrack&& rendered) {
  if (rendered.layers.empty()) return {};
  const size_t first = rendered.layers[0].samples.size();
  for (const RenderedLayer& l : rendered.layers) {
    if (l.samples.size() > first) return mix_layers(static_cast<const RenderedTrack&>(rendered));
  }
  std::vector<float> mix = std::move(rendered.layers[0].samples);
  // The same operations as summing into zeros, so the result is bit for bit that of the other form.
  const float v0 = rendered.layers[0].volume;
  for (float& x : mix) x = 0.0f + x * v0;
  for (size_t k = 1; k < rendered.layers.size(); ++k) {
    const RenderedLayer& l = rendered.layers[k];
    for (size_t i = 0; i < l.samples.size(); ++i) mix[i] += l.samples[i] * l.volume;
  }
  return mix;
}

float soft_clip(float x) {
  constexpr float threshold = 0.8f;
  const float k = 1.0f - threshold;
  const float magnitude = std::fabs(x);
  if (std::isnan(x) || magnitude <= threshold) return x;
  return std::copysign(threshold + k * std::tanh((magnitude - threshold) / k), x);
}

namespace {

// mix_and_clip over samples [from, to).
void mix_and_clip_range(std::span<const MixInput> inputs, float* out, size_t from, size_t to) {
  // A few thousand samples at a time: the running sums stay in the cache while every layer is added.
  constexpr size_t CHUNK = 4096;
  float sums[CHUNK];
  for (size_t c0 = from; c0 < to; c0 += CHUNK) {
    const size_t count = std::min(CHUNK, to - c0);
    std::fill_n(sums, count, 0.0f);
    for (const MixInput& input : inputs) {
      const size_t reach = input.size > c0 ? std::min(count, input.size - c0) : 0;
      const float* s = input.samples + c0;
      const float volume = input.volume;
      for (size_t i = 0; i < reach; ++i) sums[i] += s[i] * volume;
    }
    for (size_t i = 0; i < count; ++i) {
      const float x = sums[i];
      out[c0 + i] = std::fabs(x) > 0.8f ? soft_clip(x) : x;
    }
  }
}

}  // namespace

void mix_and_clip(std::span<const MixInput> inputs, float* out, size_t size) {
  // Every sample is made on its own, so a long mix is split in two halves, the second on a helper thread;
  // the frame waits for the whole mix either way, and the two halves share the memory traffic.
  constexpr size_t PARALLEL_FROM = size_t{1} << 20;
  if (size < PARALLEL_FROM) {
    mix_and_clip_range(inputs, out, 0, size);
    return;
  }
  const size_t half = size / 2;
  std::thread helper;
  try {
    helper = std::thread([&] { mix_and_clip_range(inputs, out, half, size); });
  } catch (const std::system_error&) {
    mix_and_clip_range(inputs, out, half, size);  // no thread to be had: the caller does both halves
  }
  mix_and_clip_range(inputs, out, 0, half);
  if (helper.joinable()) helper.join();
}

Result<RenderedTrack, RenderError> render_track_mixed(const Track& track,
                                                      const std::optional<std::string>& sample_base,
                                                      MixReport* report, MixMemory* memory) {
  RenderedTrack rendered;
  std::vector<size_t> audible;
  uint64_t longest = 0;
  if (auto err = begin_render(track, rendered, audible, longest)) return *err;
  const size_t count = audible.size();
  std::vector<double> cpu_ms(count, 0.0);

  // Every layer's notes become voices on the layer's worker, with every error and budget charge of a layer render.
  std::vector<std::optional<LayerStream>> streams(count);
  std::vector<float> mix;
  {
    RenderBudget budget;
    auto prepare = [&](size_t k) -> std::optional<RenderError> {
      const double start = thread_cpu_ms();
      const RenderBudgetScope scope(budget);
      Result<LayerStream, RenderError> stream =
          LayerStream::prepare(track.layers[audible[k]], track, sample_base, rendered.tempo);
      if (!stream) return stream.error();
      streams[k].emplace(std::move(stream.value()));
      cpu_ms[k] = thread_cpu_ms() - start;
      return std::nullopt;
    };
    // The mix is tens of megabytes of zeros to be touched for the first time: this thread makes it, as long as the
    // layers' voices reach, while the workers prepare the layers, instead of keeping both waiting afterwards.
    const auto make_mix = [&]() noexcept {
      try {
        const size_t samples = static_cast<size_t>(2 * longest);
        if (memory) mix = memory->take(samples);
        if (mix.capacity() < samples) {
          mix.reserve(samples);
          advise_huge_pages(mix.data(), mix.capacity() * sizeof(float));
        }
        mix.resize(samples);  // value-initialised: zeros, whatever the memory held before
      } catch (const std::exception&) {
        mix = std::vector<float>();  // made after all, at its length, below
      }
    };
    if (auto err = run_workers(track, audible, prepare, [] {}, make_mix)) return *err;
  }

  // Then the layers are made window by window and added into the mix in layer order: a layer adds a window once
  // the layer before has added it, and the last layer soft-clips it. Every sample is thus 0 plus each layer's
  // sample times its volume in layer order, then clipped, as mix_and_clip makes it, while a layer holds only one
  // window. Each layer has a worker of its own, except the layers with a lowpass or highpass: neighbouring ones
  // share workers two at a time (see layer_groups), whose filters then run side by side.
  uint64_t frames = 0;
  for (const std::optional<LayerStream>& s : streams) frames = std::max(frames, s->frames());
  // A layer's samples may reach further than its synthesized voices.
  if (mix.capacity() < 2 * frames) {
    mix = std::vector<float>();
    mix.reserve(static_cast<size_t>(2 * frames));
    advise_huge_pages(mix.data(), mix.capacity() * sizeof(float));
  }
  mix.resize(static_cast<size_t>(2 * frames));  // value-initialised: zeros
  const uint64_t windows = (frames + LAYER_WINDOW - 1) / LAYER_WINDOW;
  std::unique_ptr<std::atomic<uint64_t>[]> added(new std::atomic<uint64_t>[count]);  // windows added by layer
  for (size_t k = 0; k < count; ++k) added[k].store(0);
  std::atomic<bool> abandoned{false};
  float peak = 0.0f;  // written by the last layer's worker only
  const auto abandon = [&] {
    abandoned.store(true);
    for (size_t k = 0; k < count; ++k) {
      added[k].store(UINT64_MAX);
      added[k].notify_all();
    }
  };
  std::vector<bool> filtered(count);
  for (size_t k = 0; k < count; ++k) filtered[k] = streams[k]->has_filter();
  const std::vector<std::vector<size_t>> groups = layer_groups(filtered);
  std::vector<size_t> first_layers;  // a worker's errors name its first layer
  for (const std::vector<size_t>& g : groups) first_layers.push_back(audible[g.front()]);
  auto make = [&](size_t g) -> std::optional<RenderError> {
    const std::vector<size_t>& group = groups[g];
    const size_t n = group.size();
    // However this worker ends, the layers after its own no longer wait for them; when it ends by an exception,
    // no layer waits for any other.
    struct Leaving {
      const decltype(abandon)& abandon_all;
      std::atomic<uint64_t>* added;
      const std::vector<size_t>& mine;
      bool done = false;
      ~Leaving() {
        if (!done) abandon_all();
        for (const size_t k : mine) {
          added[k].store(UINT64_MAX);
          added[k].notify_all();
        }
      }
    } guard{abandon, added.get(), group};
    const double start = thread_cpu_ms();
    std::vector<LayerStream*> layer_streams(n);
    std::vector<float*> outs(n);
    std::vector<size_t> counts(n);
    std::unique_ptr<float[]> windows_memory(new float[2 * LAYER_WINDOW * n]);
    for (size_t j = 0; j < n; ++j) {
      layer_streams[j] = &*streams[group[j]];
      outs[j] = windows_memory.get() + 2 * LAYER_WINDOW * j;
    }
    for (uint64_t w = 0; w < windows; ++w) {
      const uint64_t first = w * LAYER_WINDOW;
      const size_t length = static_cast<size_t>(std::min<uint64_t>(LAYER_WINDOW, frames - first));
      for (size_t j = 0; j < n; ++j) {
        const uint64_t own = layer_streams[j]->frames();
        counts[j] = first < own ? static_cast<size_t>(std::min<uint64_t>(length, own - first)) : 0;
        if (counts[j] > 0) layer_streams[j]->begin_window(outs[j], first, counts[j]);
      }
      if (n == 1) {
        if (counts[0] > 0) layer_streams[0]->finish_window(outs[0], first, counts[0]);
      } else {
        LayerStream::finish_windows(layer_streams, outs, first, counts);
      }
      for (size_t j = 0; j < n; ++j) {
        const size_t k = group[j];
        if (k > 0) {
          for (uint64_t seen = added[k - 1].load(std::memory_order_acquire); seen <= w && !abandoned.load();
               seen = added[k - 1].load(std::memory_order_acquire)) {
            added[k - 1].wait(seen, std::memory_order_acquire);
          }
        }
        if (abandoned.load()) {
          guard.done = true;
          return std::nullopt;
        }
        float* out = mix.data() + 2 * first;
        const float* in = outs[j];
        const float volume = track.layers[audible[k]].volume;
        for (size_t i = 0; i < 2 * counts[j]; ++i) out[i] += in[i] * volume;
        if (k + 1 == count) {
          if (report) {
            for (size_t i = 0; i < 2 * length; ++i) peak = std::max(peak, std::fabs(out[i]));
          }
          clip_window(out, 2 * length);
        }
        added[k].store(w + 1, std::memory_order_release);
        added[k].notify_all();
      }
    }
    guard.done = true;
    // A shared worker's time is shared out evenly between its layers.
    const double spent = (thread_cpu_ms() - start) / static_cast<double>(n);
    for (const size_t k : group) cpu_ms[k] += spent;
    return std::nullopt;
  };
  if (auto err = run_workers(track, first_layers, make, abandon)) return *err;
  if (report) {
    report->layer_cpu_ms = std::move(cpu_ms);
    report->peak = peak;
  }
  rendered.mix = std::move(mix);
  return rendered;
}

void MixMemory::give_back(std::vector<float>&& buffer) noexcept {
  std::vector<float> freed = std::move(buffer);  // freed on leaving, after the lock
  if (freed.capacity() > MIX_MEMORY_KEPT / sizeof(float)) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  if (freed.capacity() > kept_.capacity()) std::swap(freed, kept_);
}

std::vector<float> MixMemory::take(size_t count) {
  std::vector<float> taken;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    taken.swap(kept_);
  }
  if (taken.capacity() < count) return std::vector<float>();  // `taken` is freed on leaving
  taken.clear();
  return taken;
}

size_t MixMemory::kept_capacity() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return kept_.capacity();
}

Result<std::vector<float>, RenderError> render_track(const Track& track,
                                                     const std::optional<std::string>& sample_base) {
  Result<RenderedTrack, RenderError> rendered = render_track_mixed(track, sample_base);
  if (!rendered) return rendered.error();
  return std::move(*rendered.value().mix);
}

}  // namespace corvale
