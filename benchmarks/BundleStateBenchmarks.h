#pragma once

// Restores a long take through the built VST3 bundle loaded by JUCE's VST3 hosting, beside the
// host's own unwrap of the same state and the processor's restore in this process.
void benchmarkBundleRestore();
