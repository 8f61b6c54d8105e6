// corvale: music tracks (format, imports, rendering) and the sound sources' waveforms. Include only this.
#pragma once
#include "corvale/src/sequence.h"
#include "corvale/src/track/format/imports.h"
#include "corvale/src/track/format/parser.h"
#include "corvale/src/track/format/readers.h"
#include "corvale/src/track/player/track_render.h"
#include "corvale/src/waveform.h"
