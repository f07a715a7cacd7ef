#pragma once

#include <vector>

// Linear convolution of two sequences through one FFT of the smallest power-of-two
// size that holds the result. Returns a.size() + b.size() - 1 values (none when
// either input is empty).
std::vector<float> convolve (const std::vector<float>& a, const std::vector<float>& b);
