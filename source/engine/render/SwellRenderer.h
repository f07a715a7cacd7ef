#pragma once

#include "Convolution.h"
#include "engine/SwellSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

// The longest swell the engine installs.
inline constexpr double swellCapacitySeconds = 13.0;

// The result of one render. A render grows renderOutput to the swell it writes when it is shorter
// (so it allocates then), and never shrinks it.
struct SwellRender
{
    juce::AudioBuffer<float> renderOutput;
    int capacity = 0;            // the longest swell a render may give; 0: renderOutput's length
    int renderLength = 0;        // samples of swell; 0 = no swell
    int renderWordPosition = -1; // the word in the take (onset plus Start offset), or -1
    int renderOnset = -1;        // the detected onset, or -1
};

// Identifies the contents a render works on, so stages whose inputs are unchanged can be
// reused: the take (changes with every submitted take) and the impulse (changes with
// every build). 0 means unknown: stages that read it are computed afresh.
struct RenderInputKeys
{
    uint64_t take = 0;
    uint64_t impulse = 0;
};

// What one render context keeps between renders. Each stage is keyed by what it reads:
//   onset        <- take, take length, Sensitivity, sample rate
//   body end     <- take, take length, word position (onset + Start offset), Body, Sensitivity, sample rate
//   convolution  <- take, impulse, word position, body, channels; it holds every sample a swell from
//                   this body and impulse can keep, so Length and Gap only choose a part of it
//   shaping      <- everything else (Length, Gap, timeline start, Fade, Tone, the cuts): always run
class RenderCache
{
public:
    void reset();
    size_t bytesHeld() const noexcept;

    // Plans the convolutions a render with this impulse and Body takes (for the longest body and the
    // shortest), so that the first render after a prepare plans nothing. swellCapacity is the longest
    // swell kept (SwellRender::capacity).
    void planFor (int impulseLength, double bodySec, double sampleRate, int swellCapacity);

    // A batch of renders keeps the convolution's work buffers between them instead of giving
    // them back after each one.
    bool keepWorkBuffers = false;

private:
    friend void renderSwell (const juce::AudioBuffer<float>&, int, int, const juce::AudioBuffer<float>&, int, double,
                             int64_t, const RenderSettings&, int, SwellRender&, RenderCache&, RenderInputKeys);
    friend void renderTake (const juce::AudioBuffer<float>&, int, const juce::AudioBuffer<float>&, int, double, int64_t,
                            const RenderSettings&, int, SwellRender&, RenderCache&, RenderInputKeys);

    struct OnsetKey
    {
        uint64_t take = 0;
        int length = 0;
        double sensitivity = 0.0, sampleRate = 0.0;
        bool operator== (const OnsetKey& o) const noexcept;
    };

    struct BodyKey
    {
        uint64_t take = 0;
        int length = 0, word = 0;
        double bodySec = 0.0, sensitivity = 0.0, sampleRate = 0.0;
        bool operator== (const BodyKey& o) const noexcept;
    };

    struct ConvolutionKey
    {
        uint64_t take = 0, impulse = 0;
        int word = 0, body = 0, impulseLength = 0, impulseChannels = 0, channels = 0, kept = 0;
        bool operator== (const ConvolutionKey& o) const noexcept;
    };

    bool onsetValid = false;
    OnsetKey onsetKey;
    int onset = -1;

    bool bodyValid = false;
    BodyKey bodyKey;
    int bodyEnd = 0;

    // Reverses the body, convolves it with the impulse and keeps the tail, for every channel: the
    // even channels here, the odd ones on a helper thread on the second core, each with a convolver
    // of its own (the plans are shared).
    void convolveBody (const ConvolutionKey& key, const juce::AudioBuffer<float>& take,
                       const juce::AudioBuffer<float>& impulse);

    // One thread's share of the channels.
    struct ChannelConvolver
    {
        std::vector<float> reversed;
        TailConvolver convolver;
        float peak = 0.0f;
    };

    bool convolutionValid = false;
    ConvolutionKey convolutionKey;
    float bodyPeak = 0.0f;
    std::vector<std::vector<float>> tails; // per channel: the convolution from the body's end on
    std::array<ChannelConvolver, 2> convolvers; // the even channels' and the odd ones'
};

// Renders the swell that leads up to the word at wordPosition: the body reversed,
// convolved with the impulse and reversed again, cut to the samples that end just
// before the word, level-matched to the body and shaped. Writes the first
// renderLength samples of render.renderOutput. filterChannels is the number of
// channels the cut filters run on (those of the installed swell, at most those of
// renderOutput). The cache keeps stages between calls (see RenderCache).
void renderSwell (const juce::AudioBuffer<float>& take, int length, int wordPosition,
                  const juce::AudioBuffer<float>& impulse, int impulseLength, double sampleRate, int64_t startTL,
                  const RenderSettings& settings, int filterChannels, SwellRender& render, RenderCache& cache,
                  RenderInputKeys keys);

void renderSwell (const juce::AudioBuffer<float>& take, int length, int wordPosition,
                  const juce::AudioBuffer<float>& impulse, int impulseLength, double sampleRate, int64_t startTL,
                  const RenderSettings& settings, int filterChannels, SwellRender& render);

// Finds the onset, places the word with the Start offset and renders the swell.
// The impulse must already be built from the same settings.
void renderTake (const juce::AudioBuffer<float>& take, int length, const juce::AudioBuffer<float>& impulse,
                 int impulseLength, double sampleRate, int64_t startTL, const RenderSettings& settings,
                 int filterChannels, SwellRender& render, RenderCache& cache, RenderInputKeys keys);

void renderTake (const juce::AudioBuffer<float>& take, int length, const juce::AudioBuffer<float>& impulse,
                 int impulseLength, double sampleRate, int64_t startTL, const RenderSettings& settings,
                 int filterChannels, SwellRender& render);
