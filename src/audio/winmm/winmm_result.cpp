/*
 * Translates between the stream layer and the waveform-audio interface without keeping state:
 * system results become the layer's codes, and the layer's format becomes the structure
 * waveOutOpen takes.
 */
#include "winmm_result.h"

namespace brimvale::winmm {

StreamResult resultOf(MMRESULT result) noexcept {
    switch (result) {
        case MMSYSERR_NOERROR: return StreamResult::Ok;
        case MMSYSERR_BADDEVICEID:
        // Shares its result with the case above, so a caller cannot tell a bad device number from
        // a missing driver.
        case MMSYSERR_NODRIVER: return StreamResult::NoDevice;
        case MMSYSERR_INVALHANDLE: return StreamResult::InvalidHandle;
        case MMSYSERR_NOMEM: return StreamResult::NoMemory;
        case MMSYSERR_INVALPARAM:
        case MMSYSERR_INVALFLAG: return StreamResult::InvalidParameter;
        case WAVERR_BADFORMAT: return StreamResult::BadFormat;
        case WAVERR_STILLPLAYING: return StreamResult::StillQueued;
        case WAVERR_UNPREPARED: return StreamResult::NotPrepared;
        // Allocated elsewhere, not enabled, driver failures: the device failed.
        default: return StreamResult::DeviceError;
    }
}

WAVEFORMATEX waveFormatOf(const StreamFormat& format) noexcept {
    WAVEFORMATEX wave{};
    wave.wFormatTag = format.formatTag;
    wave.nChannels = format.channels;
    wave.nSamplesPerSec = format.samplesPerSecond;
    // Copied, not derived, so the caller's fields must already agree: 16-bit mono at 22050 Hz
    // needs block align 2 and 44100 bytes per second.
    wave.nAvgBytesPerSec = format.averageBytesPerSecond;
    wave.nBlockAlign = format.blockAlign;
    wave.wBitsPerSample = format.bitsPerSample;
    wave.cbSize = format.extraSize;
    return wave;
}

}  // namespace brimvale::winmm
