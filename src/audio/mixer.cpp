// The mixer's lock-free hand-over lists and its fill function, which runs on the audio thread.
#include "src/audio/mixer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace ulvena {
namespace {

// Decaying effects sink into denormal floats long before they end (a decay of 0.98 per sample gets there
// within 0.1 s), and denormal arithmetic is many times slower. The fill flushes them to zero, as audio code
// customarily does, and gives the thread its previous mode back afterwards.
struct FlushDenormals {
#if defined(__SSE__)
  unsigned int saved = _mm_getcsr();
  FlushDenormals() { _mm_setcsr(saved | 0x8040u); }  // flush-to-zero and denormals-are-zero
  ~FlushDenormals() { _mm_setcsr(saved); }
#endif
};

// Everything the audio thread handles is a node of an intrusive list, so moving it between threads and lists
// never allocates on the audio thread.
struct MixerNode {
  enum class Kind : uint8_t { Source, Player };
  explicit MixerNode(Kind k) : kind(k) {}
  virtual ~MixerNode() = default;
  Kind kind;
  MixerNode* next = nullptr;
};

struct SourceNode final : MixerNode {
  SourceNode() : MixerNode(Kind::Source) {}
  std::unique_ptr<AudioSource> source;
};

void delete_chain(MixerNode* node) {
  while (node) {
    MixerNode* next = node->next;
    delete node;
    node = next;
  }
}

// Multi-producer push onto a Treiber stack; the single consumer takes the whole stack at once.
void push_node(std::atomic<MixerNode*>& top, MixerNode* node) {
  MixerNode* old = top.load(std::memory_order_relaxed);
  do {
    node->next = old;
  } while (!top.compare_exchange_weak(old, node, std::memory_order_release, std::memory_order_relaxed));
}

// Takes every node pushed so far, oldest first.
MixerNode* take_all(std::atomic<MixerNode*>& top) {
  MixerNode* node = top.exchange(nullptr, std::memory_order_acquire);
  MixerNode* reversed = nullptr;
  while (node) {
    MixerNode* next = node->next;
    node->next = reversed;
    reversed = node;
    node = next;
  }
  return reversed;
}

float sanitize_volume(float v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; }

}  // namespace

// The audio thread reads these without taking a lock.
static_assert(std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<void*>::is_always_lock_free);

struct PlayerShared {
  uint32_t sample_rate = 44100;
  uint16_t channels = 2;
  std::atomic<float> volume{1.0f};
  std::atomic<bool> stopped{false};
  std::atomic<MixerNode*> pending{nullptr};  // sources appended, not yet taken by the audio thread
  ~PlayerShared() { delete_chain(pending.exchange(nullptr)); }
};

namespace {

struct PlayerNode final : MixerNode {
  PlayerNode() : MixerNode(Kind::Player) {}
  ~PlayerNode() override { delete_chain(head); }
  std::shared_ptr<PlayerShared> shared;
  MixerNode* head = nullptr;  // the queue, audio thread only
  MixerNode* tail = nullptr;
  float gain = 0.0f;  // the ramped volume actually applied
};

}  // namespace

struct Mixer {
  static constexpr size_t kChunkFrames = 512;

  uint32_t sample_rate = 44100;
  uint16_t channels = 2;
  float ramp_step = 0.0f;  // largest gain change per frame

  std::atomic<MixerNode*> incoming{nullptr};  // main thread to audio thread
  std::atomic<MixerNode*> garbage{nullptr};   // audio thread to main thread

  // Audio thread only.
  MixerNode* sources = nullptr;
  MixerNode* players = nullptr;
  std::vector<float> accum;
  std::vector<float> scratch;

  std::atomic<uint32_t> source_count{0};
  std::atomic<uint32_t> player_count{0};
  std::atomic<uint64_t> frame_count{0};

  ~Mixer() {
    delete_chain(incoming.exchange(nullptr));
    delete_chain(garbage.exchange(nullptr));
    delete_chain(sources);
    delete_chain(players);
  }
};

namespace {

void retire(Mixer& mixer, MixerNode* node) { push_node(mixer.garbage, node); }

// Adds `samples` values of `src` into `dst`, scaled, with non-finite samples taken as silence.
void accumulate(float* dst, const float* src, size_t samples, float gain) {
  for (size_t i = 0; i < samples; ++i) {
    float s = src[i];
    dst[i] += std::isfinite(s) ? s * gain : 0.0f;
  }
}

// Reads up to `frames` frames from the player's queue into `out`, retiring sources as they end.
size_t read_player_queue(Mixer& mixer, PlayerNode& player, float* out, size_t frames) {
  size_t done = 0;
  while (done < frames && player.head) {
    auto* node = static_cast<SourceNode*>(player.head);
    size_t want = frames - done;
    size_t got = node->source->read(out + done * mixer.channels, want);
    done += got;
    if (got < want) {
      player.head = node->next;
      if (!player.head) player.tail = nullptr;
      retire(mixer, node);
    }
  }
  return done;
}

void mix_players(Mixer& mixer, size_t frames) {
  const uint16_t ch = mixer.channels;
  MixerNode** link = &mixer.players;
  while (*link) {
    auto* player = static_cast<PlayerNode*>(*link);
    PlayerShared& shared = *player->shared;
    for (MixerNode* node = take_all(shared.pending); node;) {
      MixerNode* next = node->next;
      node->next = nullptr;
      if (player->tail) {
        player->tail->next = node;
      } else {
        player->head = node;
      }
      player->tail = node;
      node = next;
    }
    bool stopped = shared.stopped.load(std::memory_order_acquire);
    float target = stopped ? 0.0f : sanitize_volume(shared.volume.load(std::memory_order_relaxed));

    size_t got = read_player_queue(mixer, *player, mixer.scratch.data(), frames);
    std::fill(mixer.scratch.begin() + static_cast<ptrdiff_t>(got * ch),
              mixer.scratch.begin() + static_cast<ptrdiff_t>(frames * ch), 0.0f);

    float gain = player->gain;
    size_t i = 0;
    // Ramp towards the target a frame at a time, then apply the settled gain to the rest in one pass.
    for (; i < frames && gain != target; ++i) {
      gain = target > gain ? std::min(target, gain + mixer.ramp_step) : std::max(target, gain - mixer.ramp_step);
      accumulate(mixer.accum.data() + i * ch, mixer.scratch.data() + i * ch, ch, gain);
    }
    if (i < frames && gain != 0.0f) {
      accumulate(mixer.accum.data() + i * ch, mixer.scratch.data() + i * ch, (frames - i) * ch, gain);
    }
    player->gain = gain;

    if (stopped && gain == 0.0f) {
      *link = player->next;
      retire(mixer, player);
    } else {
      link = &player->next;
    }
  }
}

void mix_sources(Mixer& mixer, size_t frames) {
  const uint16_t ch = mixer.channels;
  MixerNode** link = &mixer.sources;
  while (MixerNode* node = *link) {
    auto* source = static_cast<SourceNode*>(node);
    size_t got = source->source->read(mixer.scratch.data(), frames);
    accumulate(mixer.accum.data(), mixer.scratch.data(), got * ch, 1.0f);
    if (got < frames) {
      *link = node->next;
      retire(mixer, node);
    } else {
      link = &node->next;
    }
  }
}

void take_incoming(Mixer& mixer) {
  MixerNode* node = take_all(mixer.incoming);
  if (!node) return;
  // New nodes go to the end of their lists, so that sources sent in one frame start in sending order.
  MixerNode** source_tail = &mixer.sources;
  while (*source_tail) source_tail = &(*source_tail)->next;
  MixerNode** player_tail = &mixer.players;
  while (*player_tail) player_tail = &(*player_tail)->next;
  while (node) {
    MixerNode* next = node->next;
    node->next = nullptr;
    if (node->kind == MixerNode::Kind::Source) {
      *source_tail = node;
      source_tail = &node->next;
    } else {
      *player_tail = node;
      player_tail = &node->next;
    }
    node = next;
  }
}

}  // namespace

std::shared_ptr<Mixer> create_mixer(uint32_t sample_rate, uint16_t channels) {
  auto mixer = std::make_shared<Mixer>();
  mixer->sample_rate = std::max<uint32_t>(sample_rate, 1);
  mixer->channels = std::clamp<uint16_t>(channels, 1, kMaxAudioChannels);
  mixer->ramp_step = 1.0f / std::max(1.0f, kVolumeRampSeconds * static_cast<float>(mixer->sample_rate));
  mixer->accum.resize(Mixer::kChunkFrames * mixer->channels);
  mixer->scratch.resize(Mixer::kChunkFrames * mixer->channels);
  return mixer;
}

uint32_t mixer_sample_rate(const Mixer& mixer) { return mixer.sample_rate; }
uint16_t mixer_channels(const Mixer& mixer) { return mixer.channels; }

void mixer_add(Mixer& mixer, std::unique_ptr<AudioSource> source) {
  mixer_collect_garbage(mixer);
  if (!source) return;
  auto* node = new SourceNode();
  node->source = convert_source(std::move(source), mixer.sample_rate, mixer.channels);
  push_node(mixer.incoming, node);
}

void mixer_fill(Mixer& mixer, float* out, size_t frames) {
  FlushDenormals flush;
  take_incoming(mixer);
  const uint16_t ch = mixer.channels;
  size_t done = 0;
  while (done < frames) {
    size_t n = std::min(frames - done, Mixer::kChunkFrames);
    std::fill(mixer.accum.begin(), mixer.accum.begin() + static_cast<ptrdiff_t>(n * ch), 0.0f);
    mix_sources(mixer, n);
    mix_players(mixer, n);
    float* dst = out + done * ch;
    for (size_t i = 0; i < n * ch; ++i) {
      float s = mixer.accum[i];
      // The sum of finite samples can still overflow to infinity (and inf - inf is NaN).
      dst[i] = std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f);
    }
    done += n;
  }
  uint32_t sources = 0, players = 0;
  for (MixerNode* n = mixer.sources; n; n = n->next) ++sources;
  for (MixerNode* n = mixer.players; n; n = n->next) ++players;
  mixer.source_count.store(sources, std::memory_order_relaxed);
  mixer.player_count.store(players, std::memory_order_relaxed);
  mixer.frame_count.fetch_add(frames, std::memory_order_relaxed);
}

void mixer_collect_garbage(Mixer& mixer) { delete_chain(mixer.garbage.exchange(nullptr, std::memory_order_acquire)); }

MixerStats mixer_stats(const Mixer& mixer) {
  return {mixer.source_count.load(std::memory_order_relaxed), mixer.player_count.load(std::memory_order_relaxed),
          mixer.frame_count.load(std::memory_order_relaxed)};
}

std::vector<std::string> mixer_pending_source_types(const Mixer& mixer) {
  std::vector<std::string> types;
  for (MixerNode* node = mixer.incoming.load(std::memory_order_acquire); node; node = node->next) {
    if (node->kind == MixerNode::Kind::Source) types.emplace_back(static_cast<SourceNode*>(node)->source->type_name());
  }
  std::reverse(types.begin(), types.end());
  return types;
}

AudioPlayer& AudioPlayer::operator=(AudioPlayer&& other) noexcept {
  if (this != &other) {
    if (shared) player_stop(*this);
    shared = std::move(other.shared);
  }
  return *this;
}

AudioPlayer::~AudioPlayer() {
  if (shared) player_stop(*this);
}

AudioPlayer attach_player(Mixer& mixer, float volume) {
  mixer_collect_garbage(mixer);
  auto shared = std::make_shared<PlayerShared>();
  shared->volume.store(sanitize_volume(volume), std::memory_order_relaxed);
  shared->sample_rate = mixer.sample_rate;
  shared->channels = mixer.channels;
  auto* node = new PlayerNode();
  node->shared = shared;
  push_node(mixer.incoming, node);
  return AudioPlayer(std::move(shared));
}

void player_append(const AudioPlayer& player, std::unique_ptr<AudioSource> source) {
  if (!player.shared || !source) return;
  auto* node = new SourceNode();
  node->source = convert_source(std::move(source), player.shared->sample_rate, player.shared->channels);
  push_node(player.shared->pending, node);
}

void player_set_volume(const AudioPlayer& player, float volume) {
  if (player.shared) player.shared->volume.store(sanitize_volume(volume), std::memory_order_relaxed);
}

float player_volume(const AudioPlayer& player) {
  return player.shared ? player.shared->volume.load(std::memory_order_relaxed) : 0.0f;
}

void player_stop(const AudioPlayer& player) {
  if (player.shared) player.shared->stopped.store(true, std::memory_order_release);
}

}  // namespace ulvena
