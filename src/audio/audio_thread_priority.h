#pragma once
// Raising the calling thread above ordinary work for the duration of its
// audio duties, the way each platform allows it. Best effort: where the
// system refuses, the thread runs on at its usual priority.

namespace brimvale {

// True if the thread now runs at an audio priority.
bool enterAudioPriority() noexcept;
// Gives back what enterAudioPriority took; call on the same thread before it ends.
void leaveAudioPriority() noexcept;

}  // namespace brimvale
