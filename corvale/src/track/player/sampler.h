// Sample files of sampler sounds: decoded to one channel at 44,100 Hz.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvale/src/track/player/synth.h"
#include "corvale/src/track/song/track.h"

namespace corvale {

// Sample files larger than this are refused unread (ten minutes of 16-bit stereo WAV is about 106 MB; nothing
// beyond a layer's ten minutes is ever heard).
inline constexpr uint64_t MAX_SAMPLE_FILE_BYTES = 128ull << 20;

// Reads WAV, FLAC, Ogg Vorbis or MP3: only a regular file of at most MAX_SAMPLE_FILE_BYTES, opened without
// blocking and decoded from memory, so a FIFO, device or directory under the name fails at once. The channels
// are averaged and the rate converted by linear interpolation. The error is the reader's or libsndfile's reason.
// The samples at 44,100 Hz are at most MAX_LAYER_FRAMES long, like the source before its conversion: nothing
// beyond a layer's ten minutes is ever heard. Within a track render the file's bytes and the decoded and converted
// samples are charged to its budget (RenderBudget::charge_sample_bytes) before they are held; over the bound the
// decode stops with the track's error, which is returned as the reason.
Result<std::shared_ptr<const std::vector<float>>, std::string> decode_sample_file(const std::string& path);

// decode_sample_file for a note: SampleUnreadable with the path and the reason, or the budget's TrackTooLarge.
Result<std::shared_ptr<const std::vector<float>>, RenderError> load_sample_file(const std::string& path);

}  // namespace corvale
