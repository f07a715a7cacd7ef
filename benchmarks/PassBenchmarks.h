#pragma once

// Prints what a whole-pass capture of 30 phrases at 48 kHz stereo keeps and how long rendering them takes.
void benchmarkPass();
