// Sample files of sampler sounds: decoded to one channel at 44,100 Hz.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvale/src/track/song/track.h"

namespace corvale {

// Sample files larger than this are refused unread (ten minutes of 16-bit stereo WAV is about 106 MB; nothing
// beyond a layer's ten minutes is ever heard).
inline constexpr uint64_t MAX_SAMPLE_FILE_BYTES = 128ull << 20;

// Reads WAV, FLAC, Ogg Vorbis or MP3: only a regular file of at most MAX_SAMPLE_FILE_BYTES, opened without
// blocking and decoded from memory, so a FIFO, device or directory under the name fails at once. The channels
// are averaged and the rate converted by linear interpolation. The error is the reader's or libsndfile's reason.
Result<std::shared_ptr<const std::vector<float>>, std::string> decode_sample_file(const std::string& path);

}  // namespace corvale
