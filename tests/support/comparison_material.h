#pragma once
// Hummed material for comparing cancellers, synthesized from a fixed seed:
// a programme (natural radio, speech-like or music-like) and a mains buzz or
// hum kept apart, so that what a canceller leaves of each can be measured.

#include <cstdint>
#include <string>
#include <vector>

#include "dsp/block.h"

namespace brimvale::comparison {

enum class Programme {
    NaturalRadio,  // pink receiver floor, sferics, whistlers with echoes, dawn chorus
    Speech,        // voiced syllables with moving formants, fricatives, pauses
    Music,         // two voices of notes with vibrato, some held for seconds
};

struct HumShape {
    double nominal = 60.0;         // Hz
    double drift = 0.03;           // Hz, the slow wander's amplitude about the nominal
    double driftPeriod = 23.0;     // seconds for one swing of the wander
    double topFrequency = 6000.0;  // highest harmonic, Hz
    double slope = 0.5;            // harmonic h has amplitude 1 / h^slope (before scaling)
};

struct MaterialRecipe {
    std::string name;
    Programme programme = Programme::NaturalRadio;
    HumShape hum;
    double humOverProgrammeDb = 20.0;  // rms of the hum against the programme's
    double seconds = 20.0;
    std::uint32_t seed = 1;
};

struct HummedMaterial {
    MaterialRecipe recipe;
    std::vector<Sample> input;              // programme plus hum, as recorded
    std::vector<double> programme;          // the programme alone, at the same scale
    std::vector<double> mainsPhase;         // the fundamental's phase at each sample, radians
    std::vector<double> harmonicAmplitude;  // [h], at the same scale; [0] unused
};

// The programme and hum mixed at the recipe's ratio and scaled so that the
// loudest sample sits just below full scale, as a listener sets the level.
HummedMaterial synthesize(const MaterialRecipe& recipe);

// A buzz of the given shape, unscaled, over `samples` samples from a seed:
// the signal, its fundamental's phase at each sample and its harmonics'
// amplitudes ([h], [0] unused).
struct HumSignal {
    std::vector<double> signal;
    std::vector<double> phase;
    std::vector<double> amplitude;
};
HumSignal makeHum(const HumShape& shape, std::size_t samples, std::uint32_t seed);

// The programme alone, unscaled (peaks about +-10000).
std::vector<double> programmeSignal(Programme programme, double seconds, std::uint32_t seed);

}  // namespace brimvale::comparison
