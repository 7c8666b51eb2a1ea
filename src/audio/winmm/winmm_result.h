#pragma once
// The waveform-audio interface's results in the stream layer's terms. The
// layer's codes are the interface's own numbers, so a failing open, prepare,
// write or add reports exactly what the system said.

#include <windows.h>
// The headers below need windows.h first.
#include <mmsystem.h>

#include "audio/stream_layer.h"

namespace brimvale::winmm {

StreamResult resultOf(MMRESULT result) noexcept;

// The stream format as the interface takes it.
WAVEFORMATEX waveFormatOf(const StreamFormat& format) noexcept;

}  // namespace brimvale::winmm
