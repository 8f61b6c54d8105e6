// Sample files of sampler sounds: decoded to one channel at 44,100 Hz.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "corvale/src/track/song/track.h"

namespace corvale {

// Reads WAV, FLAC, Ogg Vorbis or MP3 from disk; the channels are averaged and the rate converted
// by linear interpolation. The error is libsndfile's reason.
Result<std::shared_ptr<const std::vector<float>>, std::string> decode_sample_file(const std::string& path);

}  // namespace corvale
