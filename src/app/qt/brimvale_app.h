#pragma once
// The application: makes the audio engine, runs the control panel modally
// until it closes, and then lets the program end. Nothing is saved.

#include <memory>

namespace brimvale {

class AudioBackend;
class AudioEngine;

class BrimvaleApp {
public:
    explicit BrimvaleApp(AudioBackend& backend) noexcept;
    BrimvaleApp(const BrimvaleApp&) = delete;
    BrimvaleApp& operator=(const BrimvaleApp&) = delete;
    ~BrimvaleApp();

    // Runs the whole program's life from its window. Always returns false:
    // when the panel has closed there is no further event loop to run.
    bool InitInstance();

private:
    AudioBackend& backend_;
    std::unique_ptr<AudioEngine> engine_;
};

}  // namespace brimvale
